#include "calendar/reminders_permission.h"

namespace nh::calendar {

std::string_view currentRemindersStatusText(Platform& platform, PermissionState& state) {
    const AuthorizationStatus status = platform.store.reminderAuthorizationStatus();
    if (status != state.lastSeen) platform.store.reset();
    return statusTextSeen(platform, state, status);
}

bool hasFullAccessToReminders(Platform& platform, PermissionState& state) {
    return currentRemindersStatusText(platform, state) == "fullAccess";
}

void requestRemindersAccess(Platform& platform, PermissionState& state,
                            std::function<void(std::string_view status)> completion) {
    // As for events: the answer moves to the main loop, the store is reset
    // and the status that holds afterwards is the reply.
    AccessCompletion done = [&platform, &state, completion = std::move(completion)](bool granted) {
        platform.loop.post([&platform, &state, completion, granted] {
            platform.store.reset();
            if (granted) state.grantedAhead = true;
            completion(statusTextSeen(platform, state, platform.store.reminderAuthorizationStatus()));
        });
    };
    if (platform.system.osVersion() >= kFullAccessModelMinimum)
        platform.store.requestFullAccessToReminders(std::move(done));
    else
        platform.store.requestAccessToReminders(std::move(done));
}

}  // namespace nh::calendar
