#pragma once

#include "core/json_writer.h"
#include "platform/event_store.h"

#include <cstddef>
#include <memory>
#include <span>

namespace nh::calendar {

// Writes the event record of thirteen members: "id", "externalId",
// "calendarId", "title", "start", "end", "allDay", "location", "url",
// "notes", "organizer", "attendees" and "myStatus" (the answer of the first
// attendee who is the current user; the organizer does not count). No member
// is left out.
void writeEventRecord(JsonWriter& out, const Event& event);

// The length of the record writeEventRecord writes for `event` when none of
// its texts needs escaping (an escaped character takes two bytes or more),
// its dates are in years 0 to 9999 and no address needs percent-decoding (a
// decoded escape is two bytes shorter): the bytes of its texts and the fixed
// part, counted without writing or decoding anything, to size the reply.
std::size_t eventRecordSize(const Event& event);

// The room to reserve for the array of the records of `events`: their sizes
// with the brackets and commas, and an eighth more, which leaves room for the
// escapes of ordinary texts (line breaks in notes) so that the text seldom
// has to grow (which doubles it), while the room is never much larger than
// the text.
std::size_t eventRecordsRoom(std::span<const std::unique_ptr<const Event>> events);

}  // namespace nh::calendar
