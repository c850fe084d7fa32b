# SPDX-License-Identifier: Apache-2.0
# Fails when a test source waits without a bound: an event wait with no timeout
# outside a file that bounds it with a RealTimeBound, or a condition wait with
# no time limit. A fault then hangs the suite instead of failing one test; the
# helpers of tests/support (pumpUntil, pollUntil, waitForEvent, Signal) wait
# with a bound and name what never happened.
#   cmake -DTESTS_DIR=<tests> -P UnboundedWaitCheck.cmake
file(GLOB_RECURSE sources ${TESTS_DIR}/*.cpp ${TESTS_DIR}/*.h)
set(offenders "")
foreach(source ${sources})
  file(READ ${source} text)
  if(text MATCHES "kdWaitEvent\\([^)]*-1\\)" AND NOT text MATCHES "RealTimeBound")
    list(APPEND offenders "${source}: kdWaitEvent without a timeout")
  endif()
  if(text MATCHES "\\.wait\\(lock")
    list(APPEND offenders "${source}: condition wait without a time limit")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " report)
  message(FATAL_ERROR "unbounded waits in tests:\n  ${report}")
endif()
