#include "calendar/calendar_handlers.h"

#include "calendar/calendar_status.h"
#include "calendar/calendars.h"
#include "calendar/event_record.h"
#include "calendar/events.h"
#include "calendar/parse_date.h"
#include "calendar/request_calendar.h"
#include "core/args.h"

namespace nh {

void handleCalendarStatus(Helper& helper, const json::object&, const Replier& replier) {
    replier.reply(json::string(calendar::calendarStatus(helper.platform)));
}

void handleCalendarRequest(Helper& helper, const json::object&, const Replier& replier) {
    calendar::requestCalendar(helper.platform,
                              [replier](std::string_view status) { replier.reply(json::string(status)); });
}

void handleCalendarList(Helper& helper, const json::object&, const Replier& replier) {
    if (!calendar::hasCalendarAccess(helper.platform)) return replier.replyError("no-access");
    replier.reply(calendar::calendars(helper.platform));
}

void handleCalendarEvents(Helper& helper, const json::object& request, const Replier& replier) {
    // Access comes before any argument is looked at.
    if (!calendar::hasCalendarAccess(helper.platform)) return replier.replyError("no-access");
    std::optional<Date> from, to;
    if (auto text = readText(request, "from")) from = calendar::parseDate(*text);
    if (!from) return replier.replyError("bad-range");
    if (auto text = readText(request, "to")) to = calendar::parseDate(*text);
    if (!to) return replier.replyError("bad-range");
    // A malformed filter widens the query to every calendar instead of failing it.
    const auto ids = readTexts(request, "calendars");
    const auto found = calendar::events(helper.platform.store, *from, *to, ids);
    // Thousands of records are written straight into the reply's text, in one
    // pass, without a tree of values in between, into room sized from the
    // records' texts.
    constexpr std::size_t kEnvelopeBytes = 64;  // {"id":…,"result":…}
    replier.replyWith(
        [&found](JsonWriter& out) {
            out.beginArray();
            for (const auto& event : found) calendar::writeEventRecord(out, *event);
            out.endArray();
        },
        calendar::eventRecordsRoom(found) + kEnvelopeBytes);
}

}  // namespace nh
