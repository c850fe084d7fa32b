# SPDX-License-Identifier: Apache-2.0
# `cmake --install` gives an application the three static libraries, their
# headers, a package configuration with its version file and a pkg-config
# file: find_package(mapcore 0.3) then links mapcore::mapcore, which brings
# mapcore::http and mapcore::pal and finds their Debian dependencies again
# through pkg-config; a build without CMake asks `pkg-config mapcore`.
include(CMakePackageConfigHelpers)

# A sanitizer build's libraries call into the sanitizer runtime, so whatever
# links an installed copy of them must link that runtime too.
if(MAPCORE_SANITIZE)
  set_property(TARGET pal APPEND PROPERTY INTERFACE_LINK_OPTIONS
               $<INSTALL_INTERFACE:-fsanitize=${MAPCORE_SANITIZE}>)
  set(MAPCORE_PC_SANITIZE " -fsanitize=${MAPCORE_SANITIZE}")
endif()

install(TARGETS pal mapcore_http mapcore
        EXPORT mapcoreTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pal/include/ ${PROJECT_SOURCE_DIR}/http/include/
                  ${PROJECT_SOURCE_DIR}/core/
        DESTINATION ${MAPCORE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h" PATTERN "KD" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pal/include/KD DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(MAPCORE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mapcore)
install(EXPORT mapcoreTargets NAMESPACE mapcore:: DESTINATION ${MAPCORE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mapcoreConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/mapcoreConfig.cmake
                              INSTALL_DESTINATION ${MAPCORE_CMAKE_DIR})
# Releases 0.x share one major version; 1.0 will be the first incompatible one.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mapcoreConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mapcoreConfig.cmake ${PROJECT_BINARY_DIR}/mapcoreConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/LibraryDependencies.cmake
        DESTINATION ${MAPCORE_CMAKE_DIR})
install(FILES ${MAPCORE_BUILD_INCLUDEDIR}/mapcore/version.h DESTINATION ${MAPCORE_INSTALL_INCLUDEDIR})

# The libraries are static, so their dependencies are Requires, not
# Requires.private: a plain `pkg-config --libs mapcore` must link them all.
# The prefix is found from the file's own place, so the install can move.
set(MAPCORE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
string(REGEX REPLACE "[^/]+" ".." MAPCORE_PC_PREFIX_FROM_PCDIR ${MAPCORE_PC_DIR})
set(MAPCORE_PC_REQUIRES)
foreach(entry ${MAPCORE_PKGCONFIG_MODULES})
  string(REGEX REPLACE "^[^=]*=" "" module ${entry})
  list(APPEND MAPCORE_PC_REQUIRES ${module})
endforeach()
list(JOIN MAPCORE_PC_REQUIRES " " MAPCORE_PC_REQUIRES)
configure_file(${PROJECT_SOURCE_DIR}/cmake/mapcore.pc.in ${PROJECT_BINARY_DIR}/mapcore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mapcore.pc DESTINATION ${MAPCORE_PC_DIR})
