# Fails unless the shared library's dynamic symbol table defines exactly the
# four entry points, each as a function in the text section. Anything else
# that leaks out (an internal function, a C++ runtime symbol, a template
# instance) would become part of the library's ABI by accident.
#
#   cmake -DLIBRARY=libcorvidiconv.so -DNM=nm [-DEXPECTED=a;b] -P check_exports.cmake
# (EXPECTED, sorted, for another library: libcorvidiconv-posix.so.)
cmake_minimum_required(VERSION 3.25)

set(expected iConv iconvClose iconvError iconvOpen)
if(DEFINED EXPECTED)
  set(expected ${EXPECTED})
endif()

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "no library at '${LIBRARY}'")
endif()
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed (${status}): ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(notFunctions "")
foreach(line IN LISTS lines)
  # "ADDRESS TYPE NAME"; a line without a name would be a parse surprise.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    list(APPEND found "${CMAKE_MATCH_2}")
    if(NOT CMAKE_MATCH_1 STREQUAL "T")
      list(APPEND notFunctions "${CMAKE_MATCH_2} (${CMAKE_MATCH_1})")
    endif()
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "unexpected ${NM} line: '${line}'")
  endif()
endforeach()
list(SORT found)

if(NOT found STREQUAL expected OR notFunctions)
  message(FATAL_ERROR "${LIBRARY} defines [${found}], expected exactly [${expected}] as functions;"
                      " not functions: [${notFunctions}]")
endif()
message(STATUS "exports: ${found}")
