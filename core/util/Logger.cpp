// SPDX-License-Identifier: Apache-2.0
#include "util/Logger.h"

#include <KD/kd.h>

int Logger::level = Logger::Debug;

void Logger::log(Level messageLevel, const char* format, ...) {
    // Lower values are more severe, so with level Info an Error, Warning or Info message passes.
    if (messageLevel > level) {
        return;
    }
    va_list args;
    va_start(args, format);
    kdLogFormatMessageVargs(format, args);
    va_end(args);
}
