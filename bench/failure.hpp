// The benchmark stops at the first call that does not do what it should: a
// figure measured over a failing conversion would mean nothing.
#pragma once

#include <string>

namespace corvid::bench {

[[noreturn]] void fail(const std::string &what);

} // namespace corvid::bench
