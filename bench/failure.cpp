/*
 * Prints the message to standard error and exits with status 2.
 */
#include "failure.hpp"

#include <cstdio>
#include <cstdlib>

namespace corvid::bench {

void fail(const std::string &what) {
    std::fprintf(stderr, "corvid_bench: %s\n", what.c_str());
    std::exit(2);
}

} // namespace corvid::bench
