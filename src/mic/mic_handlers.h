#pragma once

#include "core/helper.h"
#include "core/replier.h"

namespace nh {

// "mic.watch": "on" read as a boolean, absent or of another type counting as
// false; replies with whether the watcher works here. Switched on, the
// watcher's first push goes out before this reply.
void handleMicWatch(Helper& helper, const json::object& request, const Replier& replier);

}  // namespace nh
