# The Unicode family: UTF-8, UTF-16, UTF-32, UCS-2, UCS-4 and UTF-7 in their
# byte orders, directly between every two of them and to and from UCS-2.
# It reads UTF-8 by the UTF-8 module's rules (common/utf8_rules.hpp).
corvid_module_family(unicode unicode SOURCES unicode_module.cpp)
target_include_directories(corvid_unicode_module PRIVATE unicode utf8)
