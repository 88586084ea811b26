#pragma once

#include "platform/audio.h"
#include "platform/sim/world/world.h"

namespace nh::sim {

// The simulated audio system and process table, both in system.json and read
// afresh on every call:
//   "audio": {"processes": [{"object": 81, "input": 1, "pid": 4242,
//                            "bundleId": "com.example.app"}, ...],
//             "failSize": false, "failList": false, "sizeBytes": 12}
//   "pids": {"4242": "/Applications/Example.app/Contents/MacOS/Example"}
// A key missing from a process makes that property's read fail; "bundleId":
// null is a read that succeeds with no string. "failSize" and "failList" make
// the two reads of the process list fail, and "sizeBytes" replaces the size
// that the size query reports. A pid not under "pids" has exited.
class SimAudio final : public Audio {
public:
    explicit SimAudio(const World& world) : world_(world) {}

    AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) override;
    AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) override;
    AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                               std::optional<std::string>& text) override;
    int processPath(std::int32_t pid, std::span<char> buffer) override;

private:
    const World& world_;
};

}  // namespace nh::sim
