#pragma once

#include "calendar/handlers.h"
#include "calendar/permission.h"
#include "calendar/store_requests.h"
#include "core/json.h"
#include "core/output.h"
#include "core/router.h"
#include "mic/input_watcher.h"
#include "mic/watcher.h"
#include "platform/platform.h"

#include <span>
#include <string_view>

namespace nh {

// The process-wide state, created once at start-up and used only on the main
// thread: the platform, the way out to the host, what has been seen of the
// calendar and reminders permissions, the microphone's two watchers, the
// permission requests waiting for the user, and the requests waiting for the
// calendar store.
struct Helper {
    Helper(Platform& platform, Output& output)
        : platform(platform), output(output), micWatcher(platform, output), micInput(platform.audio, output) {}
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    Platform& platform;
    Output& output;
    calendar::PermissionState calendarPermission;
    calendar::PermissionState remindersPermission;
    mic::Watcher micWatcher;
    mic::InputWatcher micInput;
    calendar::WaitingAccessRequests waitingAccessRequests;
    // The requests in the calendar store's hands, on its own thread.
    calendar::StoreRequests storeRequests;
};

// The request types, in the order they are looked up, each bound to its
// service's handler.
std::span<const Route<Helper>> routes();

// Answers one request through the table above (see route()).
void handle(Helper& helper, const json::object& request, std::string_view idText = {});

// Answers request `index` of a batch of `count` that the reader handed over
// together, its replies held to leave together (see routeInBatch()).
void handleInBatch(Helper& helper, const json::object& request, std::string_view idText, std::size_t index,
                   std::size_t count);

}  // namespace nh
