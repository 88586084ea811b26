#pragma once

#include "core/json_writer.h"
#include "platform/event_store.h"

namespace nh::calendar {

// Writes the event record of thirteen members: "id", "externalId",
// "calendarId", "title", "start", "end", "allDay", "location", "url",
// "notes", "organizer", "attendees" and "myStatus" (the answer of the first
// attendee who is the current user; the organizer does not count). No member
// is left out.
void writeEventRecord(JsonWriter& out, const Event& event);

}  // namespace nh::calendar
