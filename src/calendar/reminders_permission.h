#pragma once

#include "calendar/permission.h"
#include "platform/platform.h"

#include <functional>
#include <string_view>

namespace nh::calendar {

// The reminders permission: a service of its own on the platform, read and
// requested as the calendar permission is (permission.h), with the same
// status texts, and its own PermissionState (the Helper holds one for each).

// The current status text of the reminders permission, read afresh (see
// currentStatusText: a status other than the last one seen resets the
// store first; a grant the platform does not report yet is "fullAccess").
std::string_view currentRemindersStatusText(Platform& platform, PermissionState& state);

// The access check of the reminder requests: exactly when the status text is
// "fullAccess".
bool hasFullAccessToReminders(Platform& platform, PermissionState& state);

// Asks the platform for full access to reminders (macOS 14 and later; before
// it, for access to reminders) and returns at once; `completion` is called
// once, on the main loop, with the status text that holds afterwards, as
// requestAccess does for events.
void requestRemindersAccess(Platform& platform, PermissionState& state,
                            std::function<void(std::string_view status)> completion);

}  // namespace nh::calendar
