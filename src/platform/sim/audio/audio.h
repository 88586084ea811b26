#pragma once

#include "platform/audio.h"
#include "platform/main_loop.h"
#include "platform/sim/world/world.h"

#include <unordered_map>
#include <vector>

namespace nh::sim {

// The simulated audio system and process table, both in system.json:
//   "audio": {"processes": [{"object": 81, "input": 1, "pid": 4242,
//                            "bundleId": "com.example.app"}, ...],
//             "failSize": false, "failList": false, "sizeBytes": 12}
//   "pids": {"4242": "/Applications/Example.app/Contents/MacOS/Example"}
// A key missing from a process makes that property's read fail; "bundleId":
// null is a read that succeeds with no string. "failSize" and "failList" make
// the two reads of the process list fail, and "sizeBytes" replaces the size
// that the size query reports (at most kMaxProcessListBytes; a larger value
// counts as missing). A pid not under "pids" has exited.
//
// With a main loop, system.json is read once for all the calls of one task or
// timer tick of that loop (a watcher's poll asks about every process), and
// afresh in the next; without one, afresh on every call.
class SimAudio final : public Audio {
public:
    // The largest process list the size query reports: a quarter of a million
    // objects, far beyond any real system.
    static constexpr std::uint32_t kMaxProcessListBytes = 1u << 20;

    explicit SimAudio(const World& world, MainLoop* loop = nullptr) : world_(world), loop_(loop) {}

    AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) override;
    AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) override;
    AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                               std::optional<std::string>& text) override;
    int processPath(std::int32_t pid, std::span<char> buffer) override;

private:
    // What one read of system.json says about the audio system.
    struct State {
        json::object system;
        const json::object* audio;  // into `system`; none without "audio" (null once value-initialised)
        std::vector<AudioObjectId> ids;       // the listed objects, in order
        std::unordered_map<AudioObjectId, const json::object*> processes;  // the first entry of each object
    };
    const State& state();

    const World& world_;
    MainLoop* loop_;
    std::optional<State> state_;  // main thread only; dropped by a task posted when it is read
};

}  // namespace nh::sim
