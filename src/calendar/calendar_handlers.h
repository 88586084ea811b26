#pragma once

#include "core/helper.h"
#include "core/replier.h"

namespace nh {

// "calendar.status": the status text, at once.
void handleCalendarStatus(Helper& helper, const json::object& request, const Replier& replier);
// "calendar.request": the status text after the user's decision, later.
void handleCalendarRequest(Helper& helper, const json::object& request, const Replier& replier);
// "calendar.list": the calendar records, or "no-access".
void handleCalendarList(Helper& helper, const json::object& request, const Replier& replier);
// "calendar.events": the event records of "from".."to", optionally of the
// "calendars" listed; "no-access" or "bad-range".
void handleCalendarEvents(Helper& helper, const json::object& request, const Replier& replier);

}  // namespace nh
