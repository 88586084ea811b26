#pragma once

#include "platform/main_loop.h"
#include "platform/system.h"

#include <memory>
#include <optional>
#include <string>

namespace nh {

// The microphone watcher's state, main thread only.
struct MicState {
    // Present exactly while the watcher is on.
    std::optional<TimerId> micTimer;
    // Held exactly while the watcher is on, so that its one-second ticks stay
    // on time while the helper runs in the background.
    std::unique_ptr<ProcessActivity> activity;
    // The change signature of the last push; absent from the moment the
    // watcher is switched on or off until the next tick.
    std::optional<std::string> lastMic;
};

}  // namespace nh
