# SPDX-License-Identifier: Apache-2.0
# Installs the built libraries and tools into a fresh prefix, then builds the
# minimal example against that copy twice, with find_package(mapcore 0.3) and
# with pkg-config, and runs both; checks that a wrong major version is
# refused and that every installed header compiles as <mapcore/...>.
# Run as: cmake -DBUILD_DIR=... -DEXAMPLE_DIR=... -DWORK_DIR=... -DCXX_COMPILER=... -P InstallTest.cmake
# (plus -DTOOLCHAIN_FILE=... -DEMULATOR=... -DPKG_CONFIG_LIBDIR=... for a cross-build)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

# Runs a command; fails the test unless it ends with the expected status
# (0 when none is given). Its output is left in `output`.
function(run)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "EXPECT_STATUS" "")
  if(NOT DEFINED arg_EXPECT_STATUS)
    set(arg_EXPECT_STATUS 0)
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL arg_EXPECT_STATUS)
    message(FATAL_ERROR "ended with ${status} instead of ${arg_EXPECT_STATUS}: ${arg_UNPARSED_ARGUMENTS}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
  set(errors "${err}" PARENT_SCOPE)
endfunction()

# The example asks a port nobody listens on: it runs its task, its request
# fails after its retries, it shuts down and reports the failure with 1.
function(run_example program)
  run(${EMULATOR} ${program} http://127.0.0.1:1/ EXPECT_STATUS 1)
  if(NOT output MATCHES "mapcore ${VERSION} started\ntask: 9 words counted.*finished with -[0-9]+.*\nshut down\n")
    message(FATAL_ERROR "unexpected output of ${program}:\n${output}")
  endif()
endfunction()

# cmake --install records what it copied in the build folder. A record left by
# another user (root, say) could not be overwritten, and one kept afterwards
# would list files of a prefix that is gone, so the record lives only here.
set(manifest ${BUILD_DIR}/install_manifest.txt)
file(REMOVE ${manifest})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(REMOVE ${manifest})

# Library files carry the project's prefix; the tools come along.
file(GLOB_RECURSE libraries RELATIVE ${prefix} ${prefix}/*.a)
list(TRANSFORM libraries REPLACE ".*/" "")
list(SORT libraries)
if(NOT libraries STREQUAL "libmapcore.a;libmapcore_http.a;libmapcore_pal.a")
  message(FATAL_ERROR "installed libraries: ${libraries}")
endif()
run(${EMULATOR} ${prefix}/bin/mapcore-devserver --help)
run(${EMULATOR} ${prefix}/bin/mapcore-pak --help)
file(STRINGS ${prefix}/include/mapcore/version.h version_line REGEX "define MAPCORE_VERSION_STRING")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" VERSION "${version_line}")

set(toolchain)
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run(${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/cmake-build -G Ninja -DCMAKE_PREFIX_PATH=${prefix} ${toolchain})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run_example(${WORK_DIR}/cmake-build/mapcore_minimal)

# A wrong major version is refused.
file(WRITE ${WORK_DIR}/wrong-major/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\nproject(wrong_major LANGUAGES CXX)\nfind_package(mapcore 1.0 REQUIRED)\n")
run(${CMAKE_COMMAND} -S ${WORK_DIR}/wrong-major -B ${WORK_DIR}/wrong-major/build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} ${toolchain} EXPECT_STATUS 1)
if(NOT errors MATCHES "version: ${VERSION}")
  message(FATAL_ERROR "find_package(mapcore 1.0) failed for another reason:\n${errors}")
endif()

# Without CMake: pkg-config finds the installed file by its folder (and, when
# cross-building, only the target's files besides).
file(GLOB_RECURSE pc_file ${prefix}/*/mapcore.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(pkg_config_env PKG_CONFIG_PATH=${pc_dir}:$ENV{PKG_CONFIG_PATH})
if(PKG_CONFIG_LIBDIR)
  list(APPEND pkg_config_env PKG_CONFIG_LIBDIR=${PKG_CONFIG_LIBDIR})
endif()
run(${CMAKE_COMMAND} -E env ${pkg_config_env} pkg-config --cflags --libs mapcore)
separate_arguments(pkg_config_flags UNIX_COMMAND "${output}")
run(${CXX_COMPILER} -std=c++17 ${EXAMPLE_DIR}/main.cpp ${pkg_config_flags} -o ${WORK_DIR}/minimal-pkg-config)
run_example(${WORK_DIR}/minimal-pkg-config)

# Every installed header, included the way applications include them.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*.h)
set(all_headers "")
foreach(header ${headers})
  string(APPEND all_headers "#include <${header}>\n")
endforeach()
file(WRITE ${WORK_DIR}/all-headers.cpp "${all_headers}")
run(${CXX_COMPILER} -std=c++17 -fsyntax-only ${WORK_DIR}/all-headers.cpp ${pkg_config_flags})
file(REMOVE_RECURSE ${WORK_DIR})
