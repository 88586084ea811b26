#pragma once

#include "core/json_writer.h"
#include "platform/event_store.h"

namespace nh::calendar {

// Writes the participant record {"name", "email", "status", "me"}.
void writePerson(JsonWriter& out, const Participant& participant);

}  // namespace nh::calendar
