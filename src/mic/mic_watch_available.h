#pragma once

#include "platform/os_version.h"
#include "platform/system.h"

namespace nh {

// The audio system's process objects (the process list and the input, pid
// and bundle-identifier properties) first exist in macOS 14.2; before it
// every read fails, so the watcher is offered from 14.2 on.
inline constexpr OsVersion kMicWatchMinimum{14, 2, 0};

// Whether the microphone watcher works on this system; "hello" reports the
// same answer as "micWatch".
inline bool micWatchAvailable(System& system) { return system.osVersion() >= kMicWatchMinimum; }

}  // namespace nh
