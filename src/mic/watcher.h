#pragma once

#include "core/json.h"
#include "core/output.h"
#include "mic/owning_app.h"
#include "platform/os_version.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nh::mic {

// The audio system's process objects (the process list and the input, pid
// and bundle-identifier properties) first exist in macOS 14.2; before it
// every read fails, so the watcher is offered from 14.2 on.
inline constexpr OsVersion kWatchMinimum{14, 2, 0};

// Whether the microphone watcher works on this system; "hello" reports the
// same answer as "micWatch".
inline bool watchAvailable(System& system) { return system.osVersion() >= kWatchMinimum; }

// How often the watcher polls while it is on.
inline constexpr std::chrono::milliseconds kPollInterval{1000};

// A process that runs audio input at this moment.
struct RecordingProcess {
    std::int32_t pid = -1;                // -1 when it cannot be read
    std::optional<std::string> bundleId;  // as the audio system reports it
    std::optional<std::string> path;      // its executable
    std::optional<OwningApp> app;         // the application that owns the executable
    bool operator==(const RecordingProcess&) const = default;
};

// Every audio process object whose input flag is set, in the audio system's
// order; nothing else is filtered out.
std::vector<RecordingProcess> recordingProcesses(Audio& audio, Bundles& bundles);

// {"pid", "bundleId", "path", "appId", "appName", "appPath"}: all six always
// present, a missing value as null.
json::object recordingProcessRecord(const RecordingProcess& process);

// The microphone watcher: while it is on, it polls the audio system every
// second and pushes {"push": "mic.changed", "processes": [...]} whenever the
// sorted process ids of the recording processes change. Main thread only.
class Watcher {
public:
    Watcher(Platform& platform, Output& output) : platform_(platform), output_(output) {}
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Switches the watcher on (or restarts it: one poll at once, which
    // always pushes, then one every second) or off; while it is on, a process
    // activity keeps its timer on time. Returns whether the watcher works on
    // this system, whatever `on` is; where it does not, nothing happens.
    bool watch(bool on);

    // One poll: pushes the list sorted by pid (signed, so -1 comes first,
    // keeping the audio system's order among equal pids) when its pids differ
    // from those of the last push, or the watcher was switched since. Ends the
    // process first when the host has closed the output.
    void poll();

private:
    Platform& platform_;
    Output& output_;
    // Present exactly while the watcher is on.
    std::optional<TimerId> timer_;
    // Held exactly while the watcher is on, so that its one-second polls stay
    // on time while the helper runs in the background.
    std::unique_ptr<ProcessActivity> activity_;
    // The pids of the last push, joined by ","; absent from the moment the
    // watcher is switched on or off until the next poll.
    std::optional<std::string> lastPids_;
};

}  // namespace nh::mic
