# Reads a PE file's export and import tables with objdump -p and fails unless
#   - the export name table holds exactly EXPORTS (when given), or at least
#     REQUIRED_EXPORTS, with no ordinal-only or forwarded export beside them;
#   - every imported DLL is one of ALLOWED_IMPORTS (compared in any case).
# Runs on the build host, not under Wine: the tables are what a Windows
# loader and an application's linker see, whatever Wine would tolerate.
#
#   cmake -DFILE=corvidiconv.dll -DOBJDUMP=i686-w64-mingw32-objdump
#         -DEXPORTS="iConv;iconvClose;iconvError;iconvOpen"
#         -DALLOWED_IMPORTS="KERNEL32.dll;msvcrt.dll" -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required FILE OBJDUMP ALLOWED_IMPORTS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "-D${required}=... is required")
  endif()
endforeach()
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "no file at '${FILE}'")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${FILE}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed (${status}): ${errors}")
endif()

# The export directory, as objdump prints it:
#   Number in:
#   	Export Address Table 		00000004
#   ...
#   Export Address Table -- Ordinal Base 1
#   	[   0] +base[   1] 14c0 Export RVA        ("Forwarder RVA" for a forward)
#   [Ordinal/Name Pointer] Table
#   	[   0] iConv
# and each import descriptor as "	DLL Name: KERNEL32.dll".
string(REPLACE "\n" ";" lines "${listing}")
set(addressCount 0)
set(addressEntries 0)
set(forwarded "")
set(names "")
set(imports "")
set(block "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[ \t]+Export Address Table[ \t]+([0-9a-fA-F]+)$" AND block STREQUAL "")
    math(EXPR addressCount "0x${CMAKE_MATCH_1}")
    set(block counts)
  elseif(line MATCHES "^Export Address Table -- ")
    set(block addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(block names)
  elseif(line MATCHES "^[ \t]*$")
    if(block STREQUAL "addresses" OR block STREQUAL "names")
      set(block done)
    endif()
  elseif(block STREQUAL "addresses" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ (.+)$")
    math(EXPR addressEntries "${addressEntries} + 1")
    if(NOT CMAKE_MATCH_1 STREQUAL "Export RVA")
      list(APPEND forwarded "${line}")
    endif()
  elseif(block STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(problems "")
list(LENGTH names nameCount)
if(NOT addressCount EQUAL nameCount OR NOT addressEntries EQUAL nameCount)
  list(APPEND problems "${addressCount} export addresses (${addressEntries} listed) for ${nameCount} names:"
                       " an export without a name")
endif()
if(forwarded)
  list(JOIN forwarded ", " shownForwarded)
  list(APPEND problems "forwarded exports: ${shownForwarded}")
endif()
set(sortedNames ${names})
list(SORT sortedNames)
list(JOIN sortedNames ", " shownNames)
if(DEFINED EXPORTS)
  set(expected ${EXPORTS})
  list(SORT expected)
  if(NOT sortedNames STREQUAL expected)
    list(JOIN expected ", " shownExpected)
    list(APPEND problems "exports [${shownNames}], expected exactly [${shownExpected}]")
  endif()
endif()
foreach(name IN LISTS REQUIRED_EXPORTS)
  if(NOT name IN_LIST names)
    list(APPEND problems "no export named '${name}' in [${shownNames}]")
  endif()
endforeach()

string(TOLOWER "${ALLOWED_IMPORTS}" allowed)
list(JOIN ALLOWED_IMPORTS ", " shownAllowed)
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" lowered)
  if(NOT lowered IN_LIST allowed)
    list(APPEND problems "imports ${import}, allowed only [${shownAllowed}]")
  endif()
endforeach()
if(NOT imports)
  list(APPEND problems "no import table found: is '${FILE}' a PE file?")
endif()

if(problems)
  string(REPLACE ";" "\n  " report "${problems}")
  message(FATAL_ERROR "${FILE}:\n  ${report}")
endif()
list(JOIN imports ", " shownImports)
message(STATUS "${FILE}: exports [${shownNames}], imports [${shownImports}]")
