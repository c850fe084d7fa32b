# SPDX-License-Identifier: Apache-2.0
# The server is tested over real HTTP on loopback; uploads are encoded by an
# independent implementation (Python's gzip) with this build's constants.
target_link_libraries(${target} PRIVATE mapcore_devserver)
target_compile_definitions(${target} PRIVATE UPLOAD_ENCODER="${area_dir}/encode_upload.py")
# The program itself is run too, under the test's emulator when cross-compiling.
add_dependencies(${target} mapcore-devserver)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " devserver_emulator)
string(STRIP "${devserver_emulator} $<TARGET_FILE:mapcore-devserver>" devserver_command)
target_compile_definitions(${target} PRIVATE DEVSERVER_TOOL="${devserver_command}")
# The browser test keeps its screenshot of the status page here.
target_compile_definitions(${target} PRIVATE DEVSERVER_ARTIFACTS="${CMAKE_BINARY_DIR}/tests/artifacts/devserver")
