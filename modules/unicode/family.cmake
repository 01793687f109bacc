# The Unicode family: UTF-8, UTF-16, UTF-32, UCS-2, UCS-4 and UTF-7 in their
# byte orders, directly between every two of them and to and from UCS-2.
# It reads UTF-8 by the UTF-8 module's rules (common/utf8_rules.hpp) and
# shares its vector kernels (common/utf_kernels.hpp). Its kernel choice is
# an object library of its own: tests/unicode links it to hold each fast
# path against the per-character loop.
add_library(corvid_unicode_conversion OBJECT unicode/unicode_kernel_choice.cpp)
target_include_directories(corvid_unicode_conversion PUBLIC ${PROJECT_SOURCE_DIR}/include common unicode)
target_link_libraries(corvid_unicode_conversion PUBLIC corvid_shared_kernels corvid_utf_kernels)
corvid_module_family(unicode unicode SOURCES unicode_module.cpp LINK corvid_unicode_conversion)
target_include_directories(corvid_unicode_module PRIVATE unicode utf8)
