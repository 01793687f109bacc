# What every Windows binary of the project shares: the minimum Windows
# version, version resources, and how a DLL with a .def file and an MSVC
# import library is made. Included by the top CMakeLists.txt when WIN32.

# Windows 7. The DLL calls SetThreadErrorMode (new in Windows 7); the
# compiler's runtime linked into every binary calls GetTickCount64 and the
# slim reader/writer locks (Vista). _WIN32_WINNT hides the declarations of
# anything newer, and the PE headers say the same version, so that an older
# Windows refuses to start a binary rather than fail on a missing import.
# tests/windows/check_pe_file.cmake holds the headers and the imports to it.
set(CORVID_WINDOWS_MINIMUM_VERSION 6.1 CACHE INTERNAL "The oldest Windows the binaries run on (6.1: Windows 7)")
string(REPLACE "." ";" corvid_windows_version_parts ${CORVID_WINDOWS_MINIMUM_VERSION})
list(GET corvid_windows_version_parts 0 corvid_windows_major)
list(GET corvid_windows_version_parts 1 corvid_windows_minor)
math(EXPR corvid_windows_winnt "(${corvid_windows_major} << 8) | ${corvid_windows_minor}" OUTPUT_FORMAT HEXADECIMAL)
add_compile_definitions(_WIN32_WINNT=${corvid_windows_winnt} WINVER=${corvid_windows_winnt})
add_link_options(
  LINKER:--major-os-version,${corvid_windows_major} LINKER:--minor-os-version,${corvid_windows_minor}
  LINKER:--major-subsystem-version,${corvid_windows_major} LINKER:--minor-subsystem-version,${corvid_windows_minor})

enable_language(RC)
find_program(CORVID_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool dlltool REQUIRED)

# corvid_windows_version_resource(TARGET DESCRIPTION): a VERSIONINFO with
# the project version as FileVersion and ProductVersion.
function(corvid_windows_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(CORVID_RESOURCE_FILE_TYPE VFT_APP)
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  else()
    set(CORVID_RESOURCE_FILE_TYPE VFT_DLL)
    set(suffix .dll)
  endif()
  get_target_property(prefix ${target} PREFIX)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT prefix)
    set(prefix "")
  endif()
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(CORVID_RESOURCE_FILE_NAME ${prefix}${output_name}${suffix})
  set(CORVID_RESOURCE_DESCRIPTION "${description}")
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()

# corvid_windows_dll(TARGET DEF_FILE DESCRIPTION): TARGET.dll without a
# "lib" prefix, exporting what DEF_FILE lists and nothing else (a .def file
# also turns off the linker's export of every symbol), with the runtime
# linked in, a version resource, the mingw import library libTARGET.dll.a
# and the MSVC import library TARGET.lib.
function(corvid_windows_dll target def_file description)
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_sources(${target} PRIVATE ${def_file})
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  corvid_windows_version_resource(${target} "${description}")
  # Written beside the DLL's build folder; the target's property
  # CORVID_MSVC_IMPORT_LIBRARY names it.
  set(import_library ${CMAKE_CURRENT_BINARY_DIR}/${target}.lib)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CORVID_DLLTOOL} --input-def ${def_file} --dllname $<TARGET_FILE_NAME:${target}>
            --output-lib ${target}.lib
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    BYPRODUCTS ${import_library}
    COMMENT "Writing the MSVC import library ${target}.lib"
    VERBATIM)
  set_target_properties(${target} PROPERTIES CORVID_MSVC_IMPORT_LIBRARY ${import_library})
endfunction()
