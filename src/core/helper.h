#pragma once

#include "core/message.h"
#include "mic/mic_state.h"
#include "platform/platform.h"

namespace nh {

// The process-wide state, created once at start-up and used only on the main
// thread.
struct Helper {
    Platform& platform;
    Sender send;
    LineSender sendLine;
    MicState mic;
};

}  // namespace nh
