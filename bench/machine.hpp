// What the figures were measured on, for the report's first lines.
#pragma once

#include <string>

namespace corvid::bench {

std::string cpuModel();
unsigned logicalCpus();
std::string operatingSystem();
std::string glibcVersion();

} // namespace corvid::bench
