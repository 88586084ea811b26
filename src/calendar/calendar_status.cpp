#include "calendar/calendar_status.h"

namespace nh::calendar {

std::string_view statusText(AuthorizationStatus status, bool fullAccessModel) {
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

std::string_view calendarStatus(Platform& platform) {
    const AuthorizationStatus status = platform.store.authorizationStatus();
    return statusText(status, platform.system.osVersion() >= kFullAccessModelMinimum);
}

bool hasCalendarAccess(Platform& platform) { return calendarStatus(platform) == "fullAccess"; }

}  // namespace nh::calendar
