# SPDX-License-Identifier: Apache-2.0
# The examples run as the programs they are, against loopback servers, under
# the test's emulator when cross-compiling.
add_dependencies(${target} mapcore_minimal)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " example_emulator)
string(STRIP "${example_emulator} $<TARGET_FILE:mapcore_minimal>" minimal_command)
target_compile_definitions(${target} PRIVATE MAPCORE_MINIMAL_EXAMPLE="${minimal_command}")
