#pragma once

#include "platform/event_store.h"

#include <string_view>

namespace nh::calendar {

// The participant status text: "pending", "accepted", "declined",
// "tentative", or "unknown" for every other value (delegated, completed and
// in process included).
std::string_view status(ParticipantStatus status);

}  // namespace nh::calendar
