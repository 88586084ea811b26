#pragma once

#include "core/output.h"
#include "platform/platform.h"

namespace nh::calendar {

// Registers the observer of the store's changes for the life of the process:
// on each change notification the store is reset, then "calendar.changed" is
// pushed. The platform notifies also when access changes outside the helper
// (the user grants it in System Settings), and a store made before the grant
// would go on answering as before it until reset; nothing is kept between
// requests, so the reset costs nothing.
void observeStoreChanges(Platform& platform, Output& output);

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
