# The multi-byte family: the Japanese, Chinese and Korean codesets that
# data/codesets.txt generates from multi-byte charmaps, to and from UCS-2
# and directly to and from every codeset of the Unicode family (whose
# encoding forms it takes from unicode/unicode_codecs.hpp). Its conversion
# code apart from the entry point is an object library of its own:
# tests/multibyte links it to hold each fast path against the plain loop.
add_library(corvid_multibyte_conversion OBJECT ${generated}/multibyte_tables.cpp multibyte/multibyte_codec.cpp multibyte/multibyte_exec.cpp
  multibyte/multibyte_shifted_exec.cpp multibyte/multibyte_kernel_choice.cpp multibyte/multibyte_kernels_vbmi2.cpp
  multibyte/multibyte_combining.cpp multibyte/multibyte_combining_exec.cpp multibyte/multibyte_iso2022jp3_exec.cpp
  multibyte/multibyte_longest.cpp)
target_include_directories(corvid_multibyte_conversion PUBLIC ${PROJECT_SOURCE_DIR}/include common multibyte unicode utf8)
target_link_libraries(corvid_multibyte_conversion PUBLIC corvid_shared_kernels)
corvid_module_family(multibyte multibyte SOURCES multibyte_module.cpp LINK corvid_multibyte_conversion)
