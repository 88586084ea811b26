#pragma once

#include "platform/event_store.h"
#include "platform/sim/world/world.h"

#include <chrono>
#include <string>
#include <vector>

namespace nh::sim {

// The calendar settings of system.json's "calendar" object:
//   "authorization": a status name ("notDetermined", "restricted", "denied",
//       "fullAccess", "writeOnly") or a raw integer; default fullAccess.
//   "onRequest": {"becomes": <status>, "afterMs": <ms>}: how the simulated
//       user answers a permission request; default denied, at once.
//   "me": the current user's addresses; default none.
//   "queryMs": how long each query of the store takes on its thread (the
//       calendars, one search of events, the reminder lists, one fetch of
//       reminders), at most a minute; default 0. A slow store, as a large
//       account's is: it delays the store's requests, nothing else. Read
//       again while a query waits: set lower, the wait ends sooner.
// A value of the wrong kind counts as missing.
struct CalendarSettings {
    AuthorizationStatus authorization = AuthorizationStatus::fullAccess;
    AuthorizationStatus becomes = AuthorizationStatus::denied;
    std::chrono::milliseconds answerAfter{0};
    std::vector<std::string> me;
    std::chrono::milliseconds queryTime{0};
};

CalendarSettings calendarSettings(const json::object& system);

// The reminders permission of system.json's "reminders" object: its own
// "authorization" and "onRequest", read as the calendar's ("me" and
// "queryMs" play no part: the store is the calendar's).
CalendarSettings remindersSettings(const json::object& system);

// Sets the calendar authorization in system.json's object, by name when the
// status has one, otherwise as its integer.
void setAuthorization(json::object& system, AuthorizationStatus status);
// The same for the reminders permission.
void setRemindersAuthorization(json::object& system, AuthorizationStatus status);

}  // namespace nh::sim
