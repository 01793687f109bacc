# The UTF-8 family: UTF-8 to and from UCS-2. Its conversion code apart
# from the entry point is an object library of its own: tests/utf8 links it
# to hold each fast path against the plain loop. The vector kernels are
# common/'s, shared with the Unicode family.
add_library(corvid_utf8_conversion OBJECT utf8/utf8_kernel_choice.cpp utf8/utf8_kernels_portable.cpp)
target_include_directories(corvid_utf8_conversion PUBLIC ${PROJECT_SOURCE_DIR}/include common utf8)
target_link_libraries(corvid_utf8_conversion PUBLIC corvid_shared_kernels corvid_utf_kernels)
corvid_module_family(utf8 utf8 SOURCES utf8_module.cpp LINK corvid_utf8_conversion)
