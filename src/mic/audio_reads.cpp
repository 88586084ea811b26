#include "mic/audio_reads.h"

#include "base/utf8.h"

#include <array>
#include <cstring>
#include <span>

namespace nh::mic {

// The largest path the process table gives.
constexpr std::size_t kMaxProcessPath = 4096;
// The most process objects read: a list larger than this is taken as a failed
// read rather than allocated.
constexpr std::size_t kMaxAudioProcesses = std::size_t{1} << 18;

std::vector<AudioObjectId> audioProcesses(Audio& audio) {
    std::uint32_t size = 0;
    if (audio.propertyDataSize(kAudioSystemObject, kAudioProcessObjectList, size) != 0) return {};
    const std::size_t count = size / sizeof(AudioObjectId);
    if (count == 0 || count > kMaxAudioProcesses) return {};
    std::vector<AudioObjectId> ids(count, 0);
    if (audio.propertyData(kAudioSystemObject, kAudioProcessObjectList, std::as_writable_bytes(std::span(ids))) != 0)
        return {};
    return ids;
}

std::uint32_t unsignedProperty(Audio& audio, AudioObjectId object, AudioSelector selector) {
    std::uint32_t value = 0;
    if (audio.propertyData(object, selector, std::as_writable_bytes(std::span(&value, 1))) != 0) return 0;
    return value;
}

std::int32_t processPid(Audio& audio, AudioObjectId object) {
    std::int32_t pid = -1;
    if (audio.propertyData(object, kAudioProcessPid, std::as_writable_bytes(std::span(&pid, 1))) != 0) return -1;
    return pid;
}

std::optional<std::string> processBundleId(Audio& audio, AudioObjectId object) {
    std::optional<std::string> id;
    if (audio.stringProperty(object, kAudioProcessBundleId, id) != 0) return std::nullopt;
    if (!id || id->empty()) return std::nullopt;
    return id;
}

AudioObjectId defaultInputDevice(Audio& audio) {
    AudioObjectId device = kAudioUnknownObject;
    if (audio.propertyData(kAudioSystemObject, kAudioDefaultInputDevice, std::as_writable_bytes(std::span(&device, 1))) != 0)
        return kAudioUnknownObject;
    return device;
}

std::optional<std::string> executablePath(Audio& audio, std::int32_t pid) {
    std::array<char, kMaxProcessPath> buffer{};
    if (audio.processPath(pid, buffer) <= 0) return std::nullopt;
    // The path ends at the first NUL, or at the buffer's end should a
    // misbehaving call leave none.
    const std::size_t length = strnlen(buffer.data(), buffer.size());
    return utf8WithReplacement(std::string_view(buffer.data(), length));
}

}  // namespace nh::mic
