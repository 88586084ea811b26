#include "platform/sim/calendar/event.h"

#include "base/ascii.h"
#include "base/uri.h"
#include "base/utf8.h"

namespace nh::sim {
namespace {

std::optional<std::string> text(const char* value) {
    if (!value) return std::nullopt;
    return utf8WithReplacement(value);
}

std::optional<std::string> propertyText(icalcomponent* c, icalproperty_kind kind,
                                        const char* (*get)(const icalproperty*)) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    return p ? text(get(p)) : std::nullopt;
}

bool isMe(std::string_view value, const char* emailParameter, std::span<const std::string> me) {
    const std::string_view address = mailtoAddressText(value).value_or(value);
    for (const std::string& mine : me) {
        if (mine.empty()) continue;
        if (equalsIgnoringAsciiCase(mine, value) || equalsIgnoringAsciiCase(mine, address) ||
            (emailParameter && equalsIgnoringAsciiCase(mine, emailParameter)))
            return true;
    }
    return false;
}

SimParticipant participant(icalproperty* p, const char* value, std::span<const std::string> me) {
    std::optional<std::string> name;
    if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER)) name = text(icalparameter_get_cn(cn));
    ParticipantStatus status = ParticipantStatus::unknown;
    if (icalparameter* ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER)) {
        status = participantStatus(icalparameter_get_partstat(ps));
        // libical spells this value "INPROCESS" and keeps the standard
        // "IN-PROCESS" as an extension value.
        const char* x = icalparameter_get_xvalue(ps);
        if (status == ParticipantStatus::unknown && x && equalsIgnoringAsciiCase(x, "IN-PROCESS"))
            status = ParticipantStatus::inProcess;
    }
    const char* emailParameter = nullptr;
    if (icalparameter* e = icalproperty_get_first_parameter(p, ICAL_EMAIL_PARAMETER))
        emailParameter = icalparameter_get_email(e);
    std::optional<std::string> url;
    if (value && *value) url = utf8WithReplacement(value);
    return SimParticipant(std::move(name), std::move(url), status, isMe(value ? value : "", emailParameter, me));
}

}  // namespace

ParticipantStatus participantStatus(icalparameter_partstat partstat) {
    switch (partstat) {
    case ICAL_PARTSTAT_NEEDSACTION:
        return ParticipantStatus::pending;
    case ICAL_PARTSTAT_ACCEPTED:
        return ParticipantStatus::accepted;
    case ICAL_PARTSTAT_DECLINED:
        return ParticipantStatus::declined;
    case ICAL_PARTSTAT_TENTATIVE:
        return ParticipantStatus::tentative;
    case ICAL_PARTSTAT_DELEGATED:
        return ParticipantStatus::delegated;
    case ICAL_PARTSTAT_COMPLETED:
        return ParticipantStatus::completed;
    case ICAL_PARTSTAT_INPROCESS:
        return ParticipantStatus::inProcess;
    default:
        return ParticipantStatus::unknown;
    }
}

std::shared_ptr<const SimEventFields> icsEventFields(icalcomponent* vevent, std::string identifier,
                                                     std::shared_ptr<const Calendar> calendar, bool allDay,
                                                     std::span<const std::string> me) {
    auto fields = std::make_shared<SimEventFields>();
    fields->identifier = std::move(identifier);
    fields->externalIdentifier = propertyText(vevent, ICAL_UID_PROPERTY, icalproperty_get_uid);
    fields->calendar = std::move(calendar);
    fields->title = propertyText(vevent, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
    fields->location = propertyText(vevent, ICAL_LOCATION_PROPERTY, icalproperty_get_location);
    fields->url = propertyText(vevent, ICAL_URL_PROPERTY, icalproperty_get_url);
    fields->notes = propertyText(vevent, ICAL_DESCRIPTION_PROPERTY, icalproperty_get_description);
    if (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_ORGANIZER_PROPERTY))
        fields->organizer = participant(p, icalproperty_get_organizer(p), me);
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_ATTENDEE_PROPERTY))
        fields->attendees.push_back(participant(p, icalproperty_get_attendee(p), me));
    fields->allDay = allDay;
    return fields;
}

}  // namespace nh::sim
