#include "fakes/fake_audio.h"

#include <algorithm>
#include <cstring>

namespace nh::test {

AudioStatus FakeAudio::propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) {
    calls.push_back("size");
    if (object != kAudioSystemObject || selector != kAudioProcessObjectList || failSize) return kFailure;
    size = listSize.value_or(static_cast<std::uint32_t>(list.size() * sizeof(AudioObjectId)));
    return 0;
}

AudioStatus FakeAudio::propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) {
    if (object == kAudioSystemObject && selector == kAudioProcessObjectList) {
        calls.push_back("list " + std::to_string(data.size()));
        if (failList) return kFailure;
        const std::size_t n = std::min(list.size(), data.size() / sizeof(AudioObjectId));
        std::memcpy(data.data(), list.data(), n * sizeof(AudioObjectId));
        return 0;
    }
    if (object == kAudioSystemObject && selector == kAudioDefaultInputDevice) {
        calls.push_back("dIn");
        if (!defaultInputDevice || data.size() != 4) return kFailure;
        std::memcpy(data.data(), &*defaultInputDevice, 4);
        return 0;
    }
    if (selector == kAudioDeviceIsRunningSomewhere) {
        calls.push_back("gone " + std::to_string(object));
        const auto device = runningSomewhere.find(object);
        if (device == runningSomewhere.end() || data.size() != 4) return kFailure;
        std::memcpy(data.data(), &device->second, 4);
        return 0;
    }
    const bool input = selector == kAudioProcessIsRunningInput;
    calls.push_back(std::string(input ? "piri " : "ppid ") + std::to_string(object) + " " +
                    std::to_string(data.size()));
    auto it = processes.find(object);
    if (it == processes.end() || data.size() != 4) return kFailure;
    std::optional<std::uint32_t> value;
    if (input) {
        value = it->second.input;
    } else if (selector == kAudioProcessPid && it->second.pid) {
        value = static_cast<std::uint32_t>(*it->second.pid);
    }
    if (!value) return kFailure;
    std::memcpy(data.data(), &*value, 4);
    return 0;
}

AudioStatus FakeAudio::stringProperty(AudioObjectId object, AudioSelector selector, std::optional<std::string>& text) {
    calls.push_back("pbid " + std::to_string(object));
    auto it = processes.find(object);
    if (selector != kAudioProcessBundleId || it == processes.end() || !it->second.bundleId) return kFailure;
    text = *it->second.bundleId;
    return 0;
}

int FakeAudio::processPath(std::int32_t pid, std::span<char> buffer) {
    calls.push_back("path " + std::to_string(pid) + " " + std::to_string(buffer.size()));
    auto it = paths.find(pid);
    if (it == paths.end() || it->second.size() + 1 > buffer.size()) return 0;
    std::memcpy(buffer.data(), it->second.data(), it->second.size());
    buffer[it->second.size()] = '\0';
    return static_cast<int>(it->second.size());
}

AudioStatus FakeAudio::addPropertyListener(AudioObjectId object, AudioSelector selector,
                                           std::function<void()> onChange, AudioListenerId& listener) {
    if (refusingListeners.contains(object)) return kFailure;
    listener = nextListener++;
    listeners[listener] = Listener{object, selector, std::move(onChange)};
    return 0;
}

AudioStatus FakeAudio::removePropertyListener(AudioListenerId listener) {
    return listeners.erase(listener) == 1 ? 0 : kFailure;
}

void FakeAudio::changed(AudioObjectId object, AudioSelector selector) {
    std::vector<AudioListenerId> ids;
    for (const auto& [id, l] : listeners)
        if (l.object == object && l.selector == selector) ids.push_back(id);
    for (AudioListenerId id : ids) {
        const auto found = listeners.find(id);
        if (found == listeners.end()) continue;  // removed by an earlier one
        const auto onChange = found->second.onChange;
        onChange();
    }
}

std::vector<std::string> FakeAudio::listening() const {
    std::vector<std::string> out;
    for (const auto& [id, l] : listeners)
        out.push_back(std::to_string(l.object) + " " +
                      (l.selector == kAudioDefaultInputDevice ? "dIn " : l.selector == kAudioDeviceIsRunningSomewhere ? "gone" : "?"));
    return out;
}

}  // namespace nh::test
