#pragma once

#include "platform/event_store.h"
#include "platform/os_version.h"
#include "platform/platform.h"

#include <functional>
#include <string_view>

namespace nh::calendar {

// The calendar permission: its status texts, the access check and the
// request.

// From macOS 14.0 on, the platform splits full access from write-only access.
inline constexpr OsVersion kFullAccessModelMinimum{14, 0, 0};

// The status text of a raw authorization: "notDetermined", "restricted",
// "denied", "fullAccess" or "writeOnly". Write-only access exists only in the
// model of macOS 14 and later; before it the value means "fullAccess". Any
// value without a name is "fullAccess".
std::string_view authorizationStatusText(AuthorizationStatus status, bool fullAccessModel);

// The current status text, read afresh from the platform.
std::string_view currentStatusText(Platform& platform);

// The access check of the calendar requests: the calendars may be read
// exactly when the status text is "fullAccess".
bool hasFullAccess(Platform& platform);

// Asks the platform for calendar access and returns at once. When the
// platform completes (on a thread of its own), the work moves to the main
// loop: the store is reset, the status read afresh, and `completion` called
// once with its status text. Main thread only.
void requestAccess(Platform& platform, std::function<void(std::string_view status)> completion);

}  // namespace nh::calendar
