#include "core/dispatcher.h"

#include "calendar/calendar_handlers.h"
#include "apps/handlers.h"
#include "core/args.h"
#include "core/handlers.h"
#include "mic/mic_handlers.h"

namespace nh {

std::span<const Route> routes() {
    static constexpr Route table[] = {
        {"hello", handleHello},
        {"calendar.status", handleCalendarStatus},
        {"calendar.request", handleCalendarRequest},
        {"calendar.list", handleCalendarList},
        {"calendar.events", handleCalendarEvents},
        {"mic.watch", handleMicWatch},
        {"app.icon", handleAppIcon},
        {"app.setIcon", handleAppSetIcon},
        {"app.windowTitles", handleAppWindowTitles},
    };
    return table;
}

void handle(Helper& helper, const json::object& request, std::string_view idText) {
    const json::value* id = request.if_contains("id");
    const Replier replier(helper.send, helper.sendLine, id ? *id : json::value(nullptr), std::string(idText));
    const json::value* type = request.if_contains("type");
    if (type && type->is_string()) {
        const std::string_view name = type->get_string();
        for (const Route& route : routes()) {
            if (route.type == name) {
                route.handler(helper, request, replier);
                return;
            }
        }
    }
    replier.replyError("unknown-type");
}

}  // namespace nh
