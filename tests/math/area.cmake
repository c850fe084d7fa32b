# SPDX-License-Identifier: Apache-2.0
# GeographicLib is the independent reference the distance model is checked against.
target_link_libraries(${target} PRIVATE PkgConfig::GEOGRAPHICLIB)
