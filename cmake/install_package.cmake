# What `cmake --install` puts under the prefix: the shared library, its two
# public headers, a pkg-config file and a CMake package, so that consumers
# can use either
#   find_package(corvidiconv) + target_link_libraries(app corvidiconv::corvidiconv)
# or
#   pkg-config --cflags --libs corvidiconv
# The tool installs itself (tools/corvid-iconv/) into the same export set.
#
# Components: corvidiconv_runtime (library, tool), corvidiconv_development
# (headers, pkg-config file, CMake package).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVID_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/corvidiconv)

install(TARGETS corvidiconv EXPORT corvidiconvTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT corvidiconv_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT corvidiconv_runtime NAMELINK_COMPONENT corvidiconv_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT corvidiconv_development)
if(WIN32)
  # For MSVC and other linkers: the import library made from the .def file,
  # and the .def file itself.
  install(FILES $<TARGET_PROPERTY:corvidiconv,CORVID_MSVC_IMPORT_LIBRARY>
    ${PROJECT_SOURCE_DIR}/src/interface/corvidiconv.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT corvidiconv_development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/corvid/iconv.h ${PROJECT_SOURCE_DIR}/include/corvid/converter.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvid COMPONENT corvidiconv_development)

install(EXPORT corvidiconvTargets NAMESPACE corvidiconv:: DESTINATION ${CORVID_PACKAGE_DIR}
  COMPONENT corvidiconv_development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/corvidiconvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/corvidiconvConfig.cmake INSTALL_DESTINATION ${CORVID_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/corvidiconvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/corvidiconvConfig.cmake
  ${PROJECT_BINARY_DIR}/package/corvidiconvConfigVersion.cmake
  DESTINATION ${CORVID_PACKAGE_DIR} COMPONENT corvidiconv_development)

# The pkg-config file names its prefix relative to its own folder, so an
# install moved elsewhere (or made with --prefix at install time) still works.
set(CORVID_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH CORVID_PKGCONFIG_TO_PREFIX /prefix/${CORVID_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" CORVID_PKGCONFIG_TO_PREFIX "${CORVID_PKGCONFIG_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/corvidiconv.pc.in ${PROJECT_BINARY_DIR}/package/corvidiconv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/corvidiconv.pc
  DESTINATION ${CORVID_PKGCONFIG_DIR} COMPONENT corvidiconv_development)
