#include "mic/audio_processes.h"

namespace nh {

std::vector<AudioObjectId> audioProcesses(Audio& audio) {
    std::uint32_t size = 0;
    if (audio.propertyDataSize(kAudioSystemObject, kAudioProcessObjectList, size) != 0) return {};
    const std::size_t count = size / sizeof(AudioObjectId);
    if (count == 0) return {};
    std::vector<AudioObjectId> ids(count, 0);
    if (audio.propertyData(kAudioSystemObject, kAudioProcessObjectList, std::as_writable_bytes(std::span(ids))) != 0)
        return {};
    return ids;
}

}  // namespace nh
