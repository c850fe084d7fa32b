// SPDX-License-Identifier: Apache-2.0
#include "InvariantReport.h"

void InvariantReport::enterStep(int number, const char* name) {
    step = number;
    stepName = name;
}

void InvariantReport::breach(const std::string& what) {
    // Only the first breach is kept. Later ones are dropped, so the message names the step where a
    // promise first broke.
    if (firstBreach.empty()) {
        firstBreach = "step " + std::to_string(step) + " (" + stepName + "): " + what;
    }
}
