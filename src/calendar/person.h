#pragma once

#include "core/json_writer.h"
#include "platform/event_store.h"

#include <cstddef>

namespace nh::calendar {

// Writes the participant record {"name", "email", "status", "me"}.
void writePerson(JsonWriter& out, const Participant& participant);

// The length of the record writePerson writes when none of its texts needs
// escaping and its address no percent-decoding (which shortens it).
std::size_t personRecordSize(const Participant& participant);

}  // namespace nh::calendar
