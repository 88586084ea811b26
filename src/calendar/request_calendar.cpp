#include "calendar/request_calendar.h"

#include "calendar/calendar_status.h"

namespace nh::calendar {

void requestCalendar(Platform& platform, std::function<void(std::string_view status)> completion) {
    // Runs on the platform's thread: whatever was granted, and whatever went
    // wrong, the host learns the status that holds afterwards, from the main
    // thread.
    AccessCompletion done = [&platform, completion = std::move(completion)](bool /*granted*/) {
        platform.loop.post([&platform, completion] {
            platform.store.reset();
            completion(calendarStatus(platform));
        });
    };
    if (platform.system.osVersion() >= kFullAccessModelMinimum)
        platform.store.requestFullAccessToEvents(std::move(done));
    else
        platform.store.requestAccessToEvents(std::move(done));
}

}  // namespace nh::calendar
