# Installs the Windows build into a fresh prefix and fails unless the DLL,
# both import libraries, the .def file, the tool and the locale data are
# where the README says, and the install says where the library will look
# for the data.
#
#   cmake -DBUILD_DIR=build-windows -DPREFIX=/tmp/x -P check_install.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required BUILD_DIR PREFIX)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "-D${required}=... is required")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${output}${errors}")
endif()

set(problems "")
foreach(file bin/corvidiconv.dll bin/corvid-iconv.exe lib/libcorvidiconv.dll.a lib/corvidiconv.lib
             lib/corvidiconv.def include/corvid/iconv.h corvid/locale/iconvTab/iconv.lst
             corvid/locale/iconv/iconv.lst corvid/locale/iconv/singlebyte.dll corvid/locale/uconvTab/ucs.als)
  if(NOT EXISTS "${PREFIX}/${file}")
    list(APPEND problems "no ${file}")
  endif()
endforeach()
set(note "corvid iconv looks for its locale data in \\corvid\\locale on the current drive of each program")
string(FIND "${output}" "${note}" at)
if(at EQUAL -1)
  list(APPEND problems "the install does not say where the library looks ('${note}')")
endif()
file(REMOVE_RECURSE "${PREFIX}")

if(problems)
  string(REPLACE ";" "\n  " report "${problems}")
  message(FATAL_ERROR "installed into ${PREFIX}:\n  ${report}\n${output}")
endif()
message(STATUS "installed layout as documented")
