#include "mic/input_watcher.h"

#include "mic/audio_reads.h"

namespace nh::mic {

InputWatcher::~InputWatcher() { stop(); }

bool InputWatcher::watch(bool on) {
    stop();
    if (!on) return kInputWatchAvailable;
    AudioListenerId listener = 0;
    if (audio_.addPropertyListener(kAudioSystemObject, kAudioDefaultInputDevice,
                                   [this] {
                                       followDefaultDevice();
                                       pushIfChanged();
                                   },
                                   listener) != 0)
        return false;
    systemListener_ = listener;
    followDefaultDevice();
    pushIfChanged();
    return true;
}

void InputWatcher::stop() {
    if (deviceListener_) audio_.removePropertyListener(*deviceListener_);
    if (systemListener_) audio_.removePropertyListener(*systemListener_);
    deviceListener_.reset();
    systemListener_.reset();
    device_ = kAudioUnknownObject;
    lastActive_.reset();
}

void InputWatcher::followDefaultDevice() {
    const AudioObjectId device = defaultInputDevice(audio_);
    // The same device, followed already (or none to follow).
    if (device == device_ && (deviceListener_ || device == kAudioUnknownObject)) return;
    if (deviceListener_) audio_.removePropertyListener(*deviceListener_);
    deviceListener_.reset();
    device_ = device;
    if (device_ == kAudioUnknownObject) return;
    // A device that went away meanwhile refuses the listener: its answer is
    // read as it is, and the next change of the default device tries again.
    AudioListenerId listener = 0;
    if (audio_.addPropertyListener(device_, kAudioDeviceIsRunningSomewhere, [this] { pushIfChanged(); }, listener) == 0)
        deviceListener_ = listener;
}

void InputWatcher::pushIfChanged() {
    // No input device, or a flag that cannot be read: nobody records.
    const bool active =
        device_ != kAudioUnknownObject && unsignedProperty(audio_, device_, kAudioDeviceIsRunningSomewhere) != 0;
    if (lastActive_ == active) return;
    json::object members;
    members.reserve(1);
    members.emplace("active", active);
    output_.push(Push::micActive, members);
    // Only once it is out: a push that ran out of memory is made at the next change.
    lastActive_ = active;
}

}  // namespace nh::mic
