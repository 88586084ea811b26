#pragma once

#include "core/message.h"
#include "platform/event_store.h"

namespace nh::calendar {

// The event record of thirteen members: "id", "externalId", "calendarId",
// "title", "start", "end", "allDay", "location", "url", "notes", "organizer",
// "attendees" and "myStatus" (the answer of the first attendee who is the
// current user; the organizer does not count). No member is left out.
json::object eventRecord(const Event& event, json::storage_ptr storage = {});

}  // namespace nh::calendar
