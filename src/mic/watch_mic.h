#pragma once

#include "core/helper.h"

#include <chrono>

namespace nh {

// How often the watcher polls while it is on.
inline constexpr std::chrono::milliseconds kMicPollInterval{1000};

// Switches the microphone watcher on (or restarts it: one tick at once, which
// always pushes, then one every second) or off; while it is on, a process
// activity keeps its timer on time. Returns whether the watcher
// works on this system, whatever `on` is; where it does not, nothing happens.
bool watchMic(Helper& helper, bool on);

}  // namespace nh
