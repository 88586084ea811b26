#include "helper/helper.h"

#include "apps/handlers.h"
#include "calendar/handlers.h"
#include "calendar/reminders.h"
#include "mic/handlers.h"

namespace nh {
namespace {

// A handler of a service that needs the platform alone.
template <void (*handler)(Platform&, const json::object&, const Replier&)>
void onPlatform(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.platform, request, replier);
}

// A handler of the calendar service, which needs what has been seen of the
// permission as well.
template <void (*handler)(Platform&, calendar::PermissionState&, const json::object&, const Replier&)>
void onCalendar(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.platform, helper.calendarPermission, request, replier);
}

// A handler of the reminders, which needs what has been seen of their own
// permission.
template <void (*handler)(Platform&, calendar::PermissionState&, const json::object&, const Replier&)>
void onReminders(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.platform, helper.remindersPermission, request, replier);
}

// A handler whose work runs on the calendar store's thread, bounded by the
// requests the store holds, with what has been seen of the calendar's (or
// the reminders') permission.
using StoreHandler = void (*)(calendar::StoreRequests&, Platform&, calendar::PermissionState&, const json::object&,
                              const Replier&);
template <StoreHandler handler>
void onCalendarStore(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.storeRequests, helper.platform, helper.calendarPermission, request, replier);
}
template <StoreHandler handler>
void onRemindersStore(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.storeRequests, helper.platform, helper.remindersPermission, request, replier);
}

// A handler of the microphone watcher.
template <void (*handler)(mic::Watcher&, const json::object&, const Replier&)>
void onMicWatcher(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.micWatcher, request, replier);
}

// A handler of the input watcher.
template <void (*handler)(mic::InputWatcher&, const json::object&, const Replier&)>
void onMicInput(Helper& helper, const json::object& request, const Replier& replier) {
    handler(helper.micInput, request, replier);
}

void handleCalendarRequest(Helper& helper, const json::object& request, const Replier& replier) {
    calendar::handleRequest(helper.waitingAccessRequests, helper.platform, helper.calendarPermission, request, replier);
}

// Waits in the same list as "calendar.request", under the same bounds.
void handleRemindersRequest(Helper& helper, const json::object& request, const Replier& replier) {
    calendar::handleRemindersRequest(helper.waitingAccessRequests, helper.platform, helper.remindersPermission,
                                     request, replier);
}

void handleHello(Helper& helper, const json::object&, const Replier& replier) {
    // {"version": 1, "micWatch": ..., "micActive": ...}, written straight
    // into the line: the reply to the request a host sends most often
    // allocates nothing.
    const bool micWatch = mic::watchAvailable(helper.platform.system);
    replier.replyWith([micWatch](JsonWriter& out) {
        out.beginObject();
        out.key("version");
        out.integer(1);
        out.key("micWatch");
        out.boolean(micWatch);
        out.key("micActive");
        out.boolean(mic::kInputWatchAvailable);
        out.endObject();
    });
}

}  // namespace

std::span<const Route<Helper>> routes() {
    static constexpr Route<Helper> table[] = {
        {"hello", handleHello, Reach::helperOnly},
        {"calendar.status", onCalendar<calendar::handleStatus>},
        {"calendar.request", handleCalendarRequest},
        {"calendar.list", onCalendarStore<calendar::handleList>},
        {"calendar.events", onCalendarStore<calendar::handleEvents>},
        {"reminders.status", onReminders<calendar::handleRemindersStatus>},
        {"reminders.request", handleRemindersRequest},
        {"reminders.lists", onRemindersStore<calendar::handleReminderLists>},
        {"reminders.items", onRemindersStore<calendar::handleReminderItems>},
        {"mic.watch", onMicWatcher<mic::handleWatch>},
        {"mic.active", onMicInput<mic::handleActive>},
        {"app.icon", onPlatform<apps::handleIcon>},
        {"app.setIcon", onPlatform<apps::handleSetIcon>},
        {"app.windowTitles", onPlatform<apps::handleWindowTitles>},
        {"app.windows", onPlatform<apps::handleWindows>},
    };
    return table;
}

void handle(Helper& helper, const json::object& request, std::string_view idText) {
    route(routes(), helper, helper.output, request, idText);
}

void handleInBatch(Helper& helper, const json::object& request, std::string_view idText, std::size_t index,
                   std::size_t count) {
    routeInBatch(routes(), helper, helper.output, request, idText, index, count);
}

}  // namespace nh
