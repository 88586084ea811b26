#pragma once

#include "core/output.h"
#include "mic/input_watcher.h"
#include "mic/watcher.h"

namespace nh::mic {

// "mic.watch": "on" read as a boolean, absent or of another type counting as
// false; replies with whether the watcher works here. Switched on, the
// watcher's first push goes out before this reply.
void handleWatch(Watcher& watcher, const json::object& request, const Replier& replier);

// "mic.active": "on" read as a boolean, absent or of another type counting as
// false; replies with whether the input watcher works here. Switched on, its
// first push goes out before this reply.
void handleActive(InputWatcher& watcher, const json::object& request, const Replier& replier);

}  // namespace nh::mic
