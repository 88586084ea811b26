#pragma once

#include "platform/event_store.h"
#include "platform/os_version.h"
#include "platform/platform.h"

#include <functional>
#include <optional>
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

// What the helper has seen of the permission, kept between requests: one for
// the process (the Helper holds it). Main thread only.
struct PermissionState {
    // The status the platform reported last, none before the first read.
    std::optional<AuthorizationStatus> lastSeen;
    // The user granted full access to a request of this process, and the
    // platform still reports "notDetermined": its status lags behind the
    // grant on recent systems, while the store already has access.
    bool grantedAhead = false;
};

// The status text of `status`, just read from the platform, as the helper
// answers it given what it has seen: notes `status` as the last one seen; a
// "notDetermined" while `grantedAhead` is the grant, "fullAccess", and any
// other status ends `grantedAhead`. For any permission kept in a
// PermissionState (events, reminders).
std::string_view statusTextSeen(Platform& platform, PermissionState& state, AuthorizationStatus status);

// The current status text, read afresh from the platform. A status other
// than the last one seen resets the store first (its objects were fetched
// under the other permission; the change notification that would reset it
// may be missed), and so does the first read. While `grantedAhead`, a status
// of "notDetermined" is the user's grant, "fullAccess"; any other status ends
// that and is answered as it is.
std::string_view currentStatusText(Platform& platform, PermissionState& state);

// The access check of the calendar requests: the calendars may be read
// exactly when the status text is "fullAccess".
bool hasFullAccess(Platform& platform, PermissionState& state);

// Asks the platform for calendar access and returns at once. When the
// platform completes (on a thread of its own), the work moves to the main
// loop: the store is reset, the status read afresh, and `completion` called
// once with its status text, which is "fullAccess" when the user granted it
// and the platform does not say so yet (see PermissionState). Main thread
// only; `state` outlives the request.
void requestAccess(Platform& platform, PermissionState& state, std::function<void(std::string_view status)> completion);

}  // namespace nh::calendar
