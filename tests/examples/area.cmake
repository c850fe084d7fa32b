# SPDX-License-Identifier: Apache-2.0
# The examples run as the programs they are, against loopback servers.
add_dependencies(${target} mapcore_minimal)
target_compile_definitions(${target} PRIVATE MAPCORE_MINIMAL_EXAMPLE="$<TARGET_FILE:mapcore_minimal>")
