# Reads PE files with objdump and fails unless, for each:
#   - MINIMUM_VERSION (e.g. 6.1): the header's OS and subsystem versions are
#     exactly that version, and no imported Windows function is newer than it
#     (the table below names the functions the toolchain's runtime or the
#     library could reach for, with the version that brought them);
#   - STRIPPED: it has no symbol table and no debug sections;
#   - NO_EXPORTS: it has no export table at all.
# FILES is a list of files; DIRECTORY (with NO_EXPORTS) checks every .exe
# below it, except CMake's own probes under CMakeFiles.
#
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DFILES=corvidiconv.dll
#         -DMINIMUM_VERSION=6.1 -DSTRIPPED=ON -P check_pe_file.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED OBJDUMP)
  message(FATAL_ERROR "-DOBJDUMP=... is required")
endif()
set(files ${FILES})
if(DEFINED DIRECTORY)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${DIRECTORY}/*.exe")
  list(FILTER found EXCLUDE REGEX "/CMakeFiles/")
  list(APPEND files ${found})
endif()
if(NOT files)
  message(FATAL_ERROR "no file to check")
endif()

# Windows functions newer than Windows XP (5.1), with the version that
# brought them.
set(newer_functions
  GetTickCount64=6.0 AcquireSRWLockExclusive=6.0 AcquireSRWLockShared=6.0 ReleaseSRWLockExclusive=6.0
  ReleaseSRWLockShared=6.0 InitializeSRWLock=6.0 InitializeConditionVariable=6.0 SleepConditionVariableCS=6.0
  SleepConditionVariableSRW=6.0 WakeConditionVariable=6.0 WakeAllConditionVariable=6.0
  InitOnceExecuteOnce=6.0 InitOnceBeginInitialize=6.0 InitOnceComplete=6.0 InitializeCriticalSectionEx=6.0
  CreateEventExA=6.0 CreateEventExW=6.0 CreateMutexExA=6.0 CreateMutexExW=6.0 CreateSemaphoreExW=6.0
  GetFileInformationByHandleEx=6.0 SetFileInformationByHandle=6.0 GetFinalPathNameByHandleA=6.0
  GetFinalPathNameByHandleW=6.0 CreateSymbolicLinkA=6.0 CreateSymbolicLinkW=6.0 GetLocaleInfoEx=6.0
  LocaleNameToLCID=6.0 LCIDToLocaleName=6.0 CompareStringEx=6.0 GetErrorMode=6.0 FlsAlloc=5.2
  SetThreadErrorMode=6.1 GetThreadErrorMode=6.1 TryAcquireSRWLockExclusive=6.1 TryAcquireSRWLockShared=6.1
  GetLogicalProcessorInformationEx=6.1 QueryUnbiasedInterruptTime=6.1 GetCurrentProcessorNumberEx=6.1
  GetSystemTimePreciseAsFileTime=6.2 CreateFile2=6.2 SetDefaultDllDirectories=6.2 AddDllDirectory=6.2
  RemoveDllDirectory=6.2 WaitOnAddress=6.2 WakeByAddressSingle=6.2 WakeByAddressAll=6.2
  LoadPackagedLibrary=6.2 GetProcessMitigationPolicy=6.2 SetProcessMitigationPolicy=6.2
  SetThreadDescription=10.0 GetThreadDescription=10.0)

function(header_field listing name output)
  if(listing MATCHES "\n${name}[ \t]+([0-9]+)")
    set(${output} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${output} "(none)" PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}")
    list(APPEND problems "${file}: no such file")
    continue()
  endif()
  execute_process(COMMAND "${OBJDUMP}" -p -h "${file}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND problems "${file}: ${OBJDUMP} failed (${status}): ${errors}")
    continue()
  endif()

  if(DEFINED MINIMUM_VERSION)
    header_field("${listing}" MajorOSystemVersion os_major)
    header_field("${listing}" MinorOSystemVersion os_minor)
    header_field("${listing}" MajorSubsystemVersion subsystem_major)
    header_field("${listing}" MinorSubsystemVersion subsystem_minor)
    if(NOT "${os_major}.${os_minor}" STREQUAL MINIMUM_VERSION
       OR NOT "${subsystem_major}.${subsystem_minor}" STREQUAL MINIMUM_VERSION)
      list(APPEND problems "${file}: header says OS ${os_major}.${os_minor}, subsystem "
                           "${subsystem_major}.${subsystem_minor}; the stated minimum is ${MINIMUM_VERSION}")
    endif()
    # Import lines, as objdump prints them under each "DLL Name:":
    #   	4c5a8	  262  GetTickCount64
    string(REGEX MATCHALL "\n\t[0-9a-fA-F]+\t +[0-9]+ +[A-Za-z_][A-Za-z0-9_]*" import_lines "${listing}")
    set(newest "none newer than 5.1")
    foreach(import_line IN LISTS import_lines)
      string(REGEX REPLACE ".* ([A-Za-z_][A-Za-z0-9_]*)$" "\\1" function "${import_line}")
      foreach(known IN LISTS newer_functions)
        string(REPLACE "=" ";" pair ${known})
        list(GET pair 0 name)
        list(GET pair 1 since)
        if(function STREQUAL name)
          if(since VERSION_GREATER MINIMUM_VERSION)
            list(APPEND problems "${file}: imports ${function} (Windows ${since}), newer than ${MINIMUM_VERSION}")
          endif()
          set(newest "${function} ${since}")
        endif()
      endforeach()
    endforeach()
    message(STATUS "${file}: OS ${os_major}.${os_minor}, subsystem ${subsystem_major}.${subsystem_minor}; "
                   "a newer import: ${newest}")
  endif()

  if(STRIPPED)
    if(listing MATCHES "\n +[0-9]+ (\\.debug[^ ]*)")
      list(APPEND problems "${file}: not stripped (section ${CMAKE_MATCH_1})")
    endif()
    execute_process(COMMAND "${OBJDUMP}" -t "${file}" OUTPUT_VARIABLE symbols ERROR_QUIET)
    if(NOT symbols MATCHES "no symbols")
      list(APPEND problems "${file}: not stripped (it has a symbol table)")
    endif()
  endif()

  if(NO_EXPORTS)
    if(listing MATCHES "\\[Ordinal/Name Pointer\\] Table\n((\t[^\n]*\n)*)")
      string(STRIP "${CMAKE_MATCH_1}" exported)
      string(REGEX REPLACE "\n\t*" ", " exported "${exported}")
      list(APPEND problems "${file}: exports ${exported}")
    elseif(listing MATCHES "The Export Tables")
      list(APPEND problems "${file}: has an export table")
    endif()
  endif()
endforeach()

if(problems)
  string(REPLACE ";" "\n  " report "${problems}")
  message(FATAL_ERROR "\n  ${report}")
endif()
list(LENGTH files count)
message(STATUS "${count} file(s) checked")
