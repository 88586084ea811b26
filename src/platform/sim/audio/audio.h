#pragma once

#include "platform/audio.h"
#include "platform/main_loop.h"
#include "platform/sim/world/world.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace nh::sim {

// The simulated audio system and process table, both in system.json:
//   "audio": {"processes": [{"object": 81, "input": 1, "pid": 4242,
//                            "bundleId": "com.example.app"}, ...],
//             "failSize": false, "failList": false, "sizeBytes": 12,
//             "inputRunning": true, "inputDevice": 50, "noInputDevice": false}
//   "pids": {"4242": "/Applications/Example.app/Contents/MacOS/Example"}
// A key missing from a process makes that property's read fail; "bundleId":
// null is a read that succeeds with no string. "failSize" and "failList" make
// the two reads of the process list fail, and "sizeBytes" replaces the size
// that the size query reports (at most kMaxProcessListBytes; a larger value
// counts as missing). A pid not under "pids" has exited.
//
// One device is modelled, the default input device: the object "inputDevice"
// (a whole number from 2 up; kDefaultInputDevice when missing or another
// value), or none with "noInputDevice": true. It runs somewhere while
// "inputRunning" is true (missing, or anything else: it does not).
//
// With a main loop, system.json is read once for all the calls of one task or
// timer tick of that loop (a watcher's poll asks about every process), and
// afresh in the next; without one, afresh on every call.
//
// Listeners (with a main loop only): the default input device of the system
// object and the "running somewhere" of that device. From the first listener
// on, system.json is watched by the world's file watcher, which sleeps until
// the file changes: a change posts one task, which reads the file afresh and
// calls each listener whose property now reads otherwise than when it was
// last called (or added). Nothing polls.
class SimAudio final : public Audio {
public:
    // The largest process list the size query reports: a quarter of a million
    // objects, far beyond any real system.
    static constexpr std::uint32_t kMaxProcessListBytes = 1u << 20;
    // The default input device's object when system.json does not name one.
    static constexpr AudioObjectId kDefaultInputDevice = 50;

    explicit SimAudio(const World& world, MainLoop* loop = nullptr) : world_(world), loop_(loop) {}
    // Its watch of system.json calls nothing after this.
    ~SimAudio() override;
    SimAudio(const SimAudio&) = delete;
    SimAudio& operator=(const SimAudio&) = delete;

    AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) override;
    AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) override;
    AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                               std::optional<std::string>& text) override;
    int processPath(std::int32_t pid, std::span<char> buffer) override;
    AudioStatus addPropertyListener(AudioObjectId object, AudioSelector selector, std::function<void()> onChange,
                                    AudioListenerId& listener) override;
    AudioStatus removePropertyListener(AudioListenerId listener) override;

private:
    // What one read of system.json says about the audio system.
    struct State {
        json::object system;
        const json::object* audio;  // into `system`; none without "audio" (null once value-initialised)
        std::vector<AudioObjectId> ids;       // the listed objects, in order
        std::unordered_map<AudioObjectId, const json::object*> processes;  // the first entry of each object
        AudioObjectId inputDevice;  // kAudioUnknownObject for none
        bool inputRunning;
    };
    const State& state();

    // The value of a property a listener follows, none when its read fails.
    std::optional<std::uint32_t> listenedValue(AudioObjectId object, AudioSelector selector);
    // On the main thread, after system.json changed: calls the listeners
    // whose property reads otherwise.
    void notifyListeners();

    struct Listener {
        AudioObjectId object;
        AudioSelector selector;
        std::function<void()> onChange;
        std::optional<std::uint32_t> last;  // what the property read when last told (or added)
    };
    // What the watch of system.json holds of this audio system: the watch's
    // thread outlives it.
    struct Relay;

    const World& world_;
    MainLoop* loop_;
    std::optional<State> state_;  // main thread only; dropped by a task posted when it is read
    std::map<AudioListenerId, Listener> listeners_;  // main thread only
    AudioListenerId nextListener_ = 1;
    std::shared_ptr<Relay> relay_;  // made, and system.json watched, with the first listener
};

}  // namespace nh::sim
