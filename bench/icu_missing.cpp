// Built instead of icu_conversions.cpp when CMake finds no ICU: the ICU
// rows of the report are then left out.
#include "conversions.hpp"
#include "failure.hpp"

namespace corvid::bench {

bool haveIcu() { return false; }
std::string icuVersion() { return "not built"; }
std::unique_ptr<Conversion> openIcu(const std::string &, const std::string &) { return nullptr; }
void *openIcuHandles(const char *, const char *) { fail("this build has no ICU"); }
void closeIcuHandles(void *) {}

} // namespace corvid::bench
