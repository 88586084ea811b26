#pragma once

#include "core/message.h"
#include "platform/event_store.h"

namespace nh::calendar {

// The participant record {"name", "email", "status", "me"}.
json::object person(const Participant& participant, json::storage_ptr storage = {});

}  // namespace nh::calendar
