#include "mic/process_reads.h"

#include <span>

namespace nh {

std::uint32_t u32(Audio& audio, AudioObjectId object, AudioSelector selector) {
    std::uint32_t value = 0;
    if (audio.propertyData(object, selector, std::as_writable_bytes(std::span(&value, 1))) != 0) return 0;
    return value;
}

std::int32_t pidOf(Audio& audio, AudioObjectId object) {
    std::int32_t pid = -1;
    if (audio.propertyData(object, kAudioProcessPid, std::as_writable_bytes(std::span(&pid, 1))) != 0) return -1;
    return pid;
}

std::optional<std::string> bundleOf(Audio& audio, AudioObjectId object) {
    std::optional<std::string> id;
    if (audio.stringProperty(object, kAudioProcessBundleId, id) != 0) return std::nullopt;
    if (!id || id->empty()) return std::nullopt;
    return id;
}

}  // namespace nh
