// SPDX-License-Identifier: Apache-2.0
#include <mapcore/version.h>

// Both values come from macros of mapcore/version.h, fixed when this file is compiled.
const char* mapcoreVersion() {
    return MAPCORE_VERSION_STRING;
}

int mapcoreVersionNumber() {
    return MAPCORE_VERSION;
}
