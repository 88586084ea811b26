#include "calendar/event_record.h"

#include "calendar/date_text.h"
#include "calendar/participant_status.h"
#include "calendar/person.h"

namespace nh::calendar {
namespace {

void putText(json::object& record, std::string_view key, std::optional<std::string_view> text) {
    if (text)
        record.emplace(key, *text);
    else
        record.emplace(key, nullptr);
}

}  // namespace

json::object eventRecord(const Event& event, json::storage_ptr storage) {
    json::object record(std::move(storage));
    record.reserve(13);

    const std::size_t count = event.attendeeCount();
    json::array attendees(record.storage());
    attendees.reserve(count);
    const Participant* me = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const Participant& attendee = event.attendee(i);
        attendees.emplace_back(person(attendee, record.storage()));
        if (!me && attendee.isCurrentUser()) me = &attendee;
    }

    record.emplace("id", event.identifier().value_or(std::string_view()));
    putText(record, "externalId", event.externalIdentifier());
    const Calendar* calendar = event.calendar();
    record.emplace("calendarId", calendar ? calendar->identifier() : std::string_view());
    record.emplace("title", event.title().value_or(std::string_view()));
    record.emplace("start", dateText(event.startDate()).view());
    record.emplace("end", dateText(event.endDate()).view());
    record.emplace("allDay", event.isAllDay());
    putText(record, "location", event.location());
    putText(record, "url", event.url());
    putText(record, "notes", event.notes());
    if (const Participant* organizer = event.organizer())
        record.emplace("organizer", person(*organizer, record.storage()));
    else
        record.emplace("organizer", nullptr);
    record.emplace("attendees", std::move(attendees));
    if (me)
        record.emplace("myStatus", status(me->status()));
    else
        record.emplace("myStatus", nullptr);
    return record;
}

}  // namespace nh::calendar
