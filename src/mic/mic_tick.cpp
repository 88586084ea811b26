#include "mic/mic_tick.h"

#include <algorithm>

namespace nh {

void sortByPid(std::vector<MicUser>& users) {
    std::stable_sort(users.begin(), users.end(),
                     [](const MicUser& a, const MicUser& b) { return a.pid < b.pid; });
}

std::string micSignature(const std::vector<MicUser>& users) {
    std::string signature;
    for (const MicUser& user : users) {
        if (!signature.empty()) signature += ',';
        signature += std::to_string(user.pid);
    }
    return signature;
}

void micTick(Helper& helper) {
    // The polls go on without writing while nothing changes; once nobody can
    // hear their pushes any more, the helper ends.
    helper.endIfOutputClosed();
    std::vector<MicUser> users = micUsers(helper.platform.audio, helper.platform.bundles);
    sortByPid(users);
    std::string signature = micSignature(users);
    if (helper.mic.lastMic == signature) return;
    helper.mic.lastMic = std::move(signature);

    json::array processes;
    processes.reserve(users.size());
    for (const MicUser& user : users) processes.emplace_back(micUserRecord(user));
    json::object push;
    push.reserve(2);
    push.emplace("push", "mic.changed");
    push.emplace("processes", std::move(processes));
    helper.send(push);
}

}  // namespace nh
