// SPDX-License-Identifier: Apache-2.0
#include "startup/StartupListener.h"

namespace Startup {

void StartupListener::collectStartupParams(CollectCallback done) {
    done(StartupParams());
}

}  // namespace Startup
