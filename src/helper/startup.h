#pragma once

#include "platform/platform.h"

namespace nh {

// Starts the helper on `platform` and runs its main loop for the rest of the
// process's life. The process ends when standard input ends, with status 0.
[[noreturn]] void runHelper(Platform& platform);

}  // namespace nh
