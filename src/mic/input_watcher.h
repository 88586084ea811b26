#pragma once

#include "core/output.h"
#include "platform/audio.h"

#include <optional>

namespace nh::mic {

// Whether the input watcher is offered: the audio system's device-level
// "running somewhere" and its notifications exist on every system the helper
// runs on (macOS 12.0 and later), so "hello" says true as "micActive". The
// watcher itself may still find the audio system refusing to notify it (see
// InputWatcher::watch).
inline constexpr bool kInputWatchAvailable = true;

// The input watcher: whether any process runs the default input device,
// the device-level signal that someone records, on every supported system
// (the watcher of recording processes needs macOS 14.2). While it is on, it
// pushes {"push": "mic.active", "active": <bool>} at once and whenever the
// answer changes. It polls nothing: the audio system notifies it when the
// default input device changes (it then follows the new one) and when the
// device starts or stops running, so an idle helper is never woken. Main
// thread only.
class InputWatcher {
public:
    InputWatcher(Audio& audio, Output& output) : audio_(audio), output_(output) {}
    // Removes its listeners.
    ~InputWatcher();
    InputWatcher(const InputWatcher&) = delete;
    InputWatcher& operator=(const InputWatcher&) = delete;

    // Switches the watcher on (or restarts it: the answer is pushed at once,
    // even when it is the last one pushed) or off. Whether it works here:
    // false when the audio system refuses to notify changes of the default
    // input device, and the watcher then stays off and pushes nothing.
    bool watch(bool on);

private:
    void stop();
    // Reads the default input device and, when it is another one, moves the
    // device's listener to it.
    void followDefaultDevice();
    // Pushes whether the device runs, when that differs from the last push.
    void pushIfChanged();

    Audio& audio_;
    Output& output_;
    std::optional<AudioListenerId> systemListener_;  // present exactly while on
    std::optional<AudioListenerId> deviceListener_;  // on device_, when it could be added
    AudioObjectId device_ = kAudioUnknownObject;
    // The answer of the last push; none from the moment the watcher is
    // switched until its first push.
    std::optional<bool> lastActive_;
};

}  // namespace nh::mic
