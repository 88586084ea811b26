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

}  // namespace nh::calendar
