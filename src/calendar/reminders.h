#pragma once

#include "calendar/handlers.h"
#include "calendar/permission.h"
#include "core/json_writer.h"
#include "core/output.h"
#include "platform/event_store.h"
#include "platform/platform.h"

#include <cstddef>
#include <memory>
#include <span>

namespace nh::calendar {

// The reminder requests: the permission, the lists and the reminders of a
// query, read from the same store as events (its one change notification,
// and so "calendar.changed", covers them too).

// A query answers at most this many reminders: the first ones in the
// answer's order.
inline constexpr std::size_t kMaxRemindersPerQuery = 100000;

// The most bytes the records of one "reminders.items" result may take, as
// for events (kMaxEventsResultBytes).
inline constexpr std::size_t kMaxRemindersResultBytes = kMaxReminderRecordsBytes;

// The priority of a record: the platform's 0 (none) to 9, a value below 0
// read as 0 and one above 9 as 9.
std::int64_t reminderPriority(std::int64_t platformPriority);

// Orders reminders as "reminders.items" answers them: by due date, those
// without one last, then by title (byte order, none as ""), the store's
// order between equals.
void sortReminders(std::vector<std::unique_ptr<const Reminder>>& reminders);

// Writes the reminder record of twelve members: "id", "externalId", "listId",
// "title", "notes", "url", "priority", "due", "dueAllDay", "completed",
// "completedAt", "recurring". No member is left out.
void writeReminderRecord(JsonWriter& out, const Reminder& reminder);

// Writes the array of the records of `reminders`, true, unless it would pass
// `maxBytes`: then the writer is abandoned right after the first record that
// takes it past, and the answer is false (as writeEventRecords).
bool writeReminderRecords(JsonWriter& out, std::span<const std::unique_ptr<const Reminder>> reminders,
                          std::size_t maxBytes);

// "reminders.status": the reminders permission's status text, at once.
void handleRemindersStatus(Platform& platform, PermissionState& permission, const json::object& request,
                           const Replier& replier);
// "reminders.request": the status text after the user's decision, later;
// waiting in `waiting` with the "calendar.request"s, one list under the same
// bounds: at once "too-large" when it has no place, "no-memory" when the
// status text cannot be sent.
void handleRemindersRequest(WaitingAccessRequests& waiting, Platform& platform, PermissionState& permission,
                            const json::object& request, const Replier& replier);
// "reminders.lists": the records of the lists of reminders, or "no-access".
void handleReminderLists(Platform& platform, PermissionState& permission, const json::object& request,
                         const Replier& replier);
// "reminders.items": the reminder records of the query ("lists", "state",
// "from", "to"), later, once the store has fetched them; "no-access",
// "bad-range", or "too-large" past kMaxRemindersResultBytes.
void handleReminderItems(Platform& platform, PermissionState& permission, const json::object& request,
                         const Replier& replier);

}  // namespace nh::calendar
