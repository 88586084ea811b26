#pragma once

#include "platform/platform.h"

#include <functional>
#include <string_view>

namespace nh::calendar {

// Asks the platform for calendar access and returns at once. When the
// platform completes (on a thread of its own), the work moves to the main
// loop: the store is reset, the status read afresh, and `completion` called
// once with its status text. Main thread only.
void requestCalendar(Platform& platform, std::function<void(std::string_view status)> completion);

}  // namespace nh::calendar
