// SPDX-License-Identifier: Apache-2.0
#include "redraw/UpdateGenerator.h"

#include "redraw/ViewRedrawManager.h"

namespace Redraw {

UpdateGenerator::UpdateGenerator(ViewRedrawManager& manager)
    : manager(manager), managerLifetime(manager.getLifetime()) {
    manager.increaseUpdateGeneratorCount();
}

UpdateGenerator::~UpdateGenerator() {
    // An expired token means the manager is gone and the reference dangles.
    if (!managerLifetime.expired()) {
        manager.decreaseUpdateGeneratorCount();
    }
}

}  // namespace Redraw
