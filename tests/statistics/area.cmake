# SPDX-License-Identifier: Apache-2.0
# The uploads are decoded by an independent implementation (Python's gzip and
# XML parser).
target_compile_definitions(${target} PRIVATE UPLOAD_DECODER="${area_dir}/decode_upload.py")

# The kill test's child process is a program of its own, made from child/.
get_target_property(statistics_sources ${target} SOURCES)
list(FILTER statistics_sources EXCLUDE REGEX "/child/")
set_property(TARGET ${target} PROPERTY SOURCES ${statistics_sources})
add_executable(statistics_queue_child ${area_dir}/child/QueueChild.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/RealTimeBound.cpp)
target_include_directories(statistics_queue_child PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(statistics_queue_child PRIVATE ${MAPCORE_WARNINGS})
target_link_libraries(statistics_queue_child PRIVATE mapcore)
add_dependencies(${target} statistics_queue_child)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " queue_child_emulator)
string(STRIP "${queue_child_emulator} $<TARGET_FILE:statistics_queue_child>" queue_child_command)
target_compile_definitions(${target} PRIVATE QUEUE_CHILD="${queue_child_command}")
# The kill test runs the development server in the test process.
target_link_libraries(${target} PRIVATE mapcore_devserver)
