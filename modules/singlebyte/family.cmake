# The single-byte family: every single-byte charmap of the system to and
# from UCS-2, from tables the generator writes. Its exec operations,
# kernels and tables apart from the entry point form an object library of
# their own: tests/singlebyte links it to hold every kernel against the
# plain loop.
add_library(corvid_singlebyte_conversion OBJECT
  singlebyte/singlebyte_kernel_choice.cpp singlebyte/singlebyte_kernels.cpp
  singlebyte/singlebyte_kernels_avx2.cpp singlebyte/singlebyte_decode_avx2.cpp singlebyte/singlebyte_kernels_avx512bw.cpp
  singlebyte/singlebyte_decode_avx512vbmi.cpp
  singlebyte/singlebyte_direct_blocks.cpp singlebyte/singlebyte_direct_avx2.cpp singlebyte/singlebyte_direct_avx512bw.cpp singlebyte/singlebyte_direct_avx512.cpp
  singlebyte/singlebyte_modifier_exec.cpp
  ${generated}/singlebyte_tables.cpp)
target_include_directories(corvid_singlebyte_conversion PUBLIC ${PROJECT_SOURCE_DIR}/include common singlebyte)
target_link_libraries(corvid_singlebyte_conversion PUBLIC corvid_shared_kernels corvid_transliteration)
corvid_module_family(singlebyte singlebyte CHARMAPS SOURCES singlebyte_module.cpp LINK corvid_singlebyte_conversion)
