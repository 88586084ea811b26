#pragma once

#include "calendar/permission.h"
#include "calendar/store_requests.h"
#include "core/output.h"
#include "platform/platform.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace nh::calendar {

// Registers the observer of the store's changes for the life of the process:
// on each change notification the store is reset, then "calendar.changed" is
// pushed. The platform notifies also when access changes outside the helper
// (the user grants it in System Settings), and a store made before the grant
// would go on answering as before it until reset; nothing is kept between
// requests, so the reset costs nothing. A missed notification is made up
// for by the requests: each one that finds the status changed resets the
// store too (currentStatusText).
void observeStoreChanges(Platform& platform, Output& output);

// "calendar.status": the status text, at once.
void handleStatus(Platform& platform, PermissionState& permission, const json::object& request, const Replier& replier);
// The "calendar.request"s that wait for the user's decision, each holding a
// copy of its id until it is answered: at most kMostRequests of them, their
// ids of kMostBytes together (about: Replier::idBytes). A host asks once
// or a few times; the bounds keep one that asks without end, or with vast
// ids, from growing the helper's memory while the prompt is open.
using WaitingAccessRequests = RequestPlaces<4096, std::size_t{16} << 20>;

// "calendar.request": the status text after the user's decision, later; at
// once "too-large" when `waiting` has no place for it. Its reply is
// "no-memory" when the status text cannot be sent for want of memory.
void handleRequest(WaitingAccessRequests& waiting, Platform& platform, PermissionState& permission,
                   const json::object& request, const Replier& replier);
// "calendar.list": the calendar records, or "no-access"; read on the store's
// thread and answered from the main loop (answerFromStore).
void handleList(StoreRequests& store, Platform& platform, PermissionState& permission, const json::object& request,
                const Replier& replier);
// The most bytes the event records of one "calendar.events" result may take
// (the array's text). Each occurrence of a recurring event repeats its texts,
// so a long note on a frequent rule multiplies into gigabytes; a busy
// calendar's year of records takes a few megabytes (a plain record is about
// 350 bytes).
inline constexpr std::size_t kMaxEventsResultBytes = kMaxEventRecordsBytes;

// "calendar.events": the event records of "from".."to", optionally of the
// "calendars" listed; "no-access" or "bad-range", or "too-large" when the
// records would pass kMaxEventsResultBytes (never a part of them). Searched
// and written on the store's thread, answered from the main loop
// (answerFromStore).
void handleEvents(StoreRequests& store, Platform& platform, PermissionState& permission, const json::object& request,
                  const Replier& replier);

}  // namespace nh::calendar
