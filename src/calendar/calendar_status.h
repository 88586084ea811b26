#pragma once

#include "platform/event_store.h"
#include "platform/os_version.h"
#include "platform/platform.h"

#include <string_view>

namespace nh::calendar {

// From macOS 14.0 on, the platform splits full access from write-only access.
inline constexpr OsVersion kFullAccessModelMinimum{14, 0, 0};

// The status text of a raw authorization: "notDetermined", "restricted",
// "denied", "fullAccess" or "writeOnly". Write-only access exists only in the
// model of macOS 14 and later; before it the value means "fullAccess". Any
// value without a name is "fullAccess".
std::string_view statusText(AuthorizationStatus status, bool fullAccessModel);

// The current status text, read afresh from the platform.
std::string_view calendarStatus(Platform& platform);

// The access check of the calendar requests: the calendars may be read
// exactly when the status text is "fullAccess".
bool hasCalendarAccess(Platform& platform);

}  // namespace nh::calendar
