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

}  // namespace nh::test
