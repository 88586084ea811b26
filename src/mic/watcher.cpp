#include "mic/watcher.h"

#include "mic/audio_reads.h"

#include <algorithm>
#include <utility>

namespace nh::mic {
namespace {

// The pids of a sorted list in decimal, joined by ",": what tells one list
// from the next.
std::string pidsText(const std::vector<RecordingProcess>& processes) {
    std::string text;
    for (const RecordingProcess& process : processes) {
        if (!text.empty()) text += ',';
        text += std::to_string(process.pid);
    }
    return text;
}

}  // namespace

std::vector<RecordingProcess> recordingProcesses(Audio& audio, Bundles& bundles) {
    std::vector<RecordingProcess> processes;
    for (AudioObjectId object : audioProcesses(audio)) {
        // A flag that cannot be read reads as 0: not recording.
        if (unsignedProperty(audio, object, kAudioProcessIsRunningInput) == 0) continue;
        RecordingProcess process;
        process.pid = processPid(audio, object);
        process.path = executablePath(audio, process.pid);
        process.app = owningApp(bundles, process.path);
        process.bundleId = processBundleId(audio, object);
        processes.push_back(std::move(process));
    }
    return processes;
}

json::object recordingProcessRecord(const RecordingProcess& process) {
    json::object record;
    record.reserve(6);
    record.emplace("pid", process.pid);
    record.emplace("bundleId", textOrNull(process.bundleId));
    record.emplace("path", textOrNull(process.path));
    if (process.app) {
        record.emplace("appId", process.app->id);
        record.emplace("appName", process.app->name);
        record.emplace("appPath", process.app->path);
    } else {
        record.emplace("appId", nullptr);
        record.emplace("appName", nullptr);
        record.emplace("appPath", nullptr);
    }
    return record;
}

bool Watcher::watch(bool on) {
    if (!watchAvailable(platform_.system)) return false;
    if (timer_) {
        platform_.loop.cancel(*timer_);
        timer_.reset();
    }
    lastPids_.reset();
    if (!on) {
        activity_.reset();
        return true;
    }
    // An application in the background may be put in App Nap, which delays
    // and coalesces its timers: the pushes would come late and in bursts.
    if (!activity_) activity_ = platform_.system.beginActivity("Watching which processes use the microphone");
    poll();
    timer_ = platform_.loop.scheduleRepeating(kPollInterval, [this] { poll(); });
    return true;
}

void Watcher::poll() {
    // The polls go on without writing while nothing changes; once nobody can
    // hear their pushes any more, the helper ends.
    output_.endIfClosed();
    std::vector<RecordingProcess> processes = recordingProcesses(platform_.audio, platform_.bundles);
    std::stable_sort(processes.begin(), processes.end(),
                     [](const RecordingProcess& a, const RecordingProcess& b) { return a.pid < b.pid; });
    std::string pids = pidsText(processes);
    if (lastPids_ == pids) return;
    // The list this push carries: the next poll pushes only a list that
    // differs from it. The push is written on this thread, which waits until
    // the host has taken the whole line, so no poll runs before it is out.
    // Should the push run out of memory (and not be written), the list
    // before it is put back, and the next poll pushes the change.
    struct UnlessPushed {
        std::optional<std::string>& last;
        std::optional<std::string> before;
        bool pushed = false;
        ~UnlessPushed() {
            if (!pushed) last = std::move(before);
        }
    } unlessPushed{lastPids_, std::exchange(lastPids_, std::move(pids))};

    json::array records;
    records.reserve(processes.size());
    for (const RecordingProcess& process : processes) records.emplace_back(recordingProcessRecord(process));
    json::object members;
    members.reserve(1);
    members.emplace("processes", std::move(records));
    output_.push(Push::micChanged, std::move(members));
    unlessPushed.pushed = true;
}

}  // namespace nh::mic
