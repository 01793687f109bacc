# Cross-builds the 32-bit Windows DLL with Debian's mingw-w64 (posix thread
# model, whose std::thread and std::mutex the tests use) and runs the test
# executables under Wine.
#
#   cmake --preset windows     (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CORVID_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVID_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVID_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVID_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${CORVID_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CORVID_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${CORVID_MINGW_TRIPLET}-objdump CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${CORVID_MINGW_TRIPLET}-dlltool CACHE FILEPATH "")
set(CMAKE_STRIP ${CORVID_MINGW_TRIPLET}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${CORVID_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its own copy of libgcc, libstdc++ and winpthread, so
# that it needs no DLL beyond those Windows itself ships (KERNEL32, msvcrt):
# the DLL can be dropped anywhere, and the tests run under Wine without a
# WINEPATH to the toolchain's runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release builds optimise as RelWithDebInfo does: GCC 12's -O3 reports false
# -Wrestrict overlaps inside std::string.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "")
# Release builds are stripped: what is shipped carries no symbols or debug
# information (RelWithDebInfo keeps them for debugging).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
  set(CMAKE_${kind}_LINKER_FLAGS_MINSIZEREL_INIT "-s")
endforeach()

# CTest (and gtest_discover_tests) start every test executable through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
