#pragma once

#include "core/message.h"
#include "platform/platform.h"

namespace nh::calendar {

// The calendar records {"id", "title", "account", "color"} of every event
// calendar, in the store's order. No access check: the caller makes it.
json::array calendars(Platform& platform);

}  // namespace nh::calendar
