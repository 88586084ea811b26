#pragma once

#include "core/message.h"
#include "mic/mic_state.h"
#include "platform/platform.h"

#include <functional>

namespace nh {

// The process-wide state, created once at start-up and used only on the main
// thread.
struct Helper {
    Platform& platform;
    Sender send;
    LineSender sendLine;
    MicState mic;
    // Ends the process when the host has closed the output. Work that repeats
    // without writing calls it, so that it stops once nobody can hear it;
    // everything else finds out at its next write.
    std::function<void()> endIfOutputClosed = [] {};
};

}  // namespace nh
