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

std::string_view currentStatusText(Platform& platform) {
    const AuthorizationStatus status = platform.store.authorizationStatus();
    return authorizationStatusText(status, platform.system.osVersion() >= kFullAccessModelMinimum);
}

bool hasFullAccess(Platform& platform) { return currentStatusText(platform) == "fullAccess"; }

void requestAccess(Platform& platform, std::function<void(std::string_view status)> completion) {
    // Runs on the platform's thread: whatever was granted, and whatever went
    // wrong, the host learns the status that holds afterwards, from the main
    // thread.
    AccessCompletion done = [&platform, completion = std::move(completion)](bool /*granted*/) {
        platform.loop.post([&platform, completion] {
            platform.store.reset();
            completion(currentStatusText(platform));
        });
    };
    if (platform.system.osVersion() >= kFullAccessModelMinimum)
        platform.store.requestFullAccessToEvents(std::move(done));
    else
        platform.store.requestAccessToEvents(std::move(done));
}

}  // namespace nh::calendar
