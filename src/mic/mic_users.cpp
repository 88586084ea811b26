#include "mic/mic_users.h"

#include "mic/audio_processes.h"
#include "mic/path_of.h"
#include "mic/process_reads.h"

namespace nh {
namespace {

json::value textOrNull(const std::optional<std::string>& text) {
    return text ? json::value(*text) : json::value(nullptr);
}

}  // namespace

std::vector<MicUser> micUsers(Audio& audio, Bundles& bundles) {
    std::vector<MicUser> users;
    for (AudioObjectId object : audioProcesses(audio)) {
        // A flag that cannot be read reads as 0: not recording.
        if (u32(audio, object, kAudioProcessIsRunningInput) == 0) continue;
        MicUser user;
        user.pid = pidOf(audio, object);
        user.path = pathOf(audio, user.pid);
        user.app = owningApp(bundles, user.path);
        user.bundleId = bundleOf(audio, object);
        users.push_back(std::move(user));
    }
    return users;
}

json::object micUserRecord(const MicUser& user) {
    json::object record;
    record.reserve(6);
    record.emplace("pid", user.pid);
    record.emplace("bundleId", textOrNull(user.bundleId));
    record.emplace("path", textOrNull(user.path));
    if (user.app) {
        record.emplace("appId", user.app->id);
        record.emplace("appName", user.app->name);
        record.emplace("appPath", user.app->path);
    } else {
        record.emplace("appId", nullptr);
        record.emplace("appName", nullptr);
        record.emplace("appPath", nullptr);
    }
    return record;
}

}  // namespace nh
