#include "calendar/permission.h"

namespace nh::calendar {

std::string_view authorizationStatusText(AuthorizationStatus status, bool fullAccessModel) {
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return "notDetermined";
    case AuthorizationStatus::restricted:
        return "restricted";
    case AuthorizationStatus::denied:
        return "denied";
    case AuthorizationStatus::writeOnly:
        return fullAccessModel ? "writeOnly" : "fullAccess";
    case AuthorizationStatus::fullAccess:
    default:
        return "fullAccess";
    }
}

std::string_view statusTextSeen(Platform& platform, PermissionState& state, AuthorizationStatus status) {
    state.lastSeen = status;
    if (state.grantedAhead && status == AuthorizationStatus::notDetermined) return "fullAccess";
    state.grantedAhead = false;
    return authorizationStatusText(status, platform.system.osVersion() >= kFullAccessModelMinimum);
}

std::string_view currentStatusText(Platform& platform, PermissionState& state) {
    const AuthorizationStatus status = platform.store.authorizationStatus();
    if (status != state.lastSeen) platform.store.reset();
    return statusTextSeen(platform, state, status);
}

bool hasFullAccess(Platform& platform, PermissionState& state) {
    return currentStatusText(platform, state) == "fullAccess";
}

void requestAccess(Platform& platform, PermissionState& state, std::function<void(std::string_view status)> completion) {
    // Runs on the platform's thread: whatever was granted, and whatever went
    // wrong, the host learns the status that holds afterwards, from the main
    // thread. A grant counts while the platform's status has not moved from
    // "notDetermined"; a status that moved elsewhere (denied in System
    // Settings meanwhile, say) is the answer.
    AccessCompletion done = [&platform, &state, completion = std::move(completion)](bool granted) {
        platform.loop.post([&platform, &state, completion, granted] {
            platform.store.reset();
            if (granted) state.grantedAhead = true;
            completion(statusTextSeen(platform, state, platform.store.authorizationStatus()));
        });
    };
    if (platform.system.osVersion() >= kFullAccessModelMinimum)
        platform.store.requestFullAccessToEvents(std::move(done));
    else
        platform.store.requestAccessToEvents(std::move(done));
}

}  // namespace nh::calendar
