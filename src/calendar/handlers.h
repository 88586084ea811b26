#pragma once

#include "core/output.h"
#include "platform/platform.h"

namespace nh::calendar {

// "calendar.status": the status text, at once.
void handleStatus(Platform& platform, const json::object& request, const Replier& replier);
// "calendar.request": the status text after the user's decision, later.
void handleRequest(Platform& platform, const json::object& request, const Replier& replier);
// "calendar.list": the calendar records, or "no-access".
void handleList(Platform& platform, const json::object& request, const Replier& replier);
// "calendar.events": the event records of "from".."to", optionally of the
// "calendars" listed; "no-access" or "bad-range".
void handleEvents(Platform& platform, const json::object& request, const Replier& replier);

}  // namespace nh::calendar
