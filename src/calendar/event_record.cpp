#include "calendar/event_record.h"

#include "calendar/date_text.h"
#include "calendar/participant_status.h"
#include "calendar/person.h"

namespace nh::calendar {

void writeEventRecord(JsonWriter& out, const Event& event) {
    out.beginObject();
    out.key("id");
    out.string(event.identifier().value_or(std::string_view()));
    out.key("externalId");
    out.stringOrNull(event.externalIdentifier());
    out.key("calendarId");
    const Calendar* calendar = event.calendar();
    out.string(calendar ? calendar->identifier() : std::string_view());
    out.key("title");
    out.string(event.title().value_or(std::string_view()));
    out.key("start");
    out.string(dateText(event.startDate()).view());
    out.key("end");
    out.string(dateText(event.endDate()).view());
    out.key("allDay");
    out.boolean(event.isAllDay());
    out.key("location");
    out.stringOrNull(event.location());
    out.key("url");
    out.stringOrNull(event.url());
    out.key("notes");
    out.stringOrNull(event.notes());
    out.key("organizer");
    if (const Participant* organizer = event.organizer())
        writePerson(out, *organizer);
    else
        out.null();

    out.key("attendees");
    out.beginArray();
    const Participant* me = nullptr;
    for (std::size_t i = 0, count = event.attendeeCount(); i < count; ++i) {
        const Participant& attendee = event.attendee(i);
        writePerson(out, attendee);
        if (!me && attendee.isCurrentUser()) me = &attendee;
    }
    out.endArray();
    out.key("myStatus");
    if (me)
        out.string(status(me->status()));
    else
        out.null();
    out.endObject();
}

std::size_t eventRecordSize(const Event& event) {
    // Keys, quotes, colons, commas and brackets: everything but the values
    // that vary, each of which the lines below add.
    constexpr std::size_t kFixed =
        std::string_view(R"({"id":"","externalId":,"calendarId":"","title":"","start":"","end":"","allDay":,)"
                         R"("location":,"url":,"notes":,"organizer":,"attendees":[],"myStatus":})")
            .size();
    // "2024-05-01T09:30:00Z": the shortest date text, that of every year from 0 to 9999.
    constexpr std::size_t kDateText = 20;
    auto text = [](std::optional<std::string_view> t) { return t ? t->size() : 0; };
    auto textOrNull = [](std::optional<std::string_view> t) { return t ? t->size() + 2 : 4; };
    const Calendar* calendar = event.calendar();
    std::size_t size = kFixed + text(event.identifier()) + textOrNull(event.externalIdentifier()) +
                       (calendar ? calendar->identifier().size() : 0) + text(event.title()) + 2 * kDateText +
                       (event.isAllDay() ? 4 : 5) + textOrNull(event.location()) + textOrNull(event.url()) +
                       textOrNull(event.notes());
    const Participant* organizer = event.organizer();
    size += organizer ? personRecordSize(*organizer) : 4;
    const Participant* me = nullptr;
    const std::size_t count = event.attendeeCount();
    for (std::size_t i = 0; i < count; ++i) {
        const Participant& attendee = event.attendee(i);
        size += personRecordSize(attendee);
        if (!me && attendee.isCurrentUser()) me = &attendee;
    }
    if (count > 1) size += count - 1;  // the commas between attendees
    size += me ? status(me->status()).size() + 2 : 4;
    return size;
}

std::size_t eventRecordsRoom(std::span<const std::unique_ptr<const Event>> events) {
    std::size_t size = events.empty() ? 2 : events.size() + 1;  // brackets and commas
    for (const auto& event : events) size += eventRecordSize(*event);
    return size + size / 8;
}

}  // namespace nh::calendar
