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

// `attendee`: an ATTENDEE, whose ROLE is REQ-PARTICIPANT when it has none;
// an ORGANIZER has no role unless it says one.
SimParticipant participant(icalproperty* p, const char* value, std::span<const std::string> me, bool attendee) {
    std::optional<std::string> name;
    if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER)) name = text(icalparameter_get_cn(cn));
    SimParticipantFacts facts;
    if (icalparameter* ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER)) {
        facts.status = participantStatus(icalparameter_get_partstat(ps));
        // libical spells this value "INPROCESS" and keeps the standard
        // "IN-PROCESS" as an extension value.
        const char* x = icalparameter_get_xvalue(ps);
        if (facts.status == ParticipantStatus::unknown && x && equalsIgnoringAsciiCase(x, "IN-PROCESS"))
            facts.status = ParticipantStatus::inProcess;
    }
    if (icalparameter* role = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER))
        facts.role = participantRole(icalparameter_get_role(role));
    else if (attendee)
        facts.role = ParticipantRole::required;
    facts.type = ParticipantType::person;
    if (icalparameter* cutype = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER))
        facts.type = participantType(icalparameter_get_cutype(cutype));
    const char* emailParameter = nullptr;
    if (icalparameter* e = icalproperty_get_first_parameter(p, ICAL_EMAIL_PARAMETER))
        emailParameter = icalparameter_get_email(e);
    std::optional<std::string> url;
    if (value && *value) url = utf8WithReplacement(value);
    facts.me = isMe(value ? value : "", emailParameter, me);
    return SimParticipant(std::move(name), std::move(url), facts);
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

ParticipantRole participantRole(icalparameter_role role) {
    switch (role) {
    case ICAL_ROLE_CHAIR:
        return ParticipantRole::chair;
    case ICAL_ROLE_REQPARTICIPANT:
    case ICAL_ROLE_X:  // RFC 5545: a role not understood counts as REQ-PARTICIPANT
        return ParticipantRole::required;
    case ICAL_ROLE_OPTPARTICIPANT:
        return ParticipantRole::optional;
    case ICAL_ROLE_NONPARTICIPANT:
        return ParticipantRole::nonParticipant;
    default:
        return ParticipantRole::unknown;
    }
}

ParticipantType participantType(icalparameter_cutype cutype) {
    switch (cutype) {
    case ICAL_CUTYPE_INDIVIDUAL:
        return ParticipantType::person;
    case ICAL_CUTYPE_GROUP:
        return ParticipantType::group;
    case ICAL_CUTYPE_RESOURCE:
        return ParticipantType::resource;
    case ICAL_CUTYPE_ROOM:
        return ParticipantType::room;
    default:
        return ParticipantType::unknown;
    }
}

EventStatus eventStatus(icalproperty_status status) {
    switch (status) {
    case ICAL_STATUS_TENTATIVE:
        return EventStatus::tentative;
    case ICAL_STATUS_CONFIRMED:
        return EventStatus::confirmed;
    case ICAL_STATUS_CANCELLED:
        return EventStatus::canceled;
    default:
        return EventStatus::none;
    }
}

EventAvailability eventAvailability(icalcomponent* vevent) {
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        if (!name || !equalsIgnoringAsciiCase(name, "X-MICROSOFT-CDO-BUSYSTATUS")) continue;
        const char* value = icalproperty_get_x(p);
        if (!value) break;
        if (equalsIgnoringAsciiCase(value, "FREE")) return EventAvailability::free;
        if (equalsIgnoringAsciiCase(value, "TENTATIVE")) return EventAvailability::tentative;
        if (equalsIgnoringAsciiCase(value, "BUSY")) return EventAvailability::busy;
        if (equalsIgnoringAsciiCase(value, "OOF")) return EventAvailability::unavailable;
        break;  // a value Outlook added later (WORKINGELSEWHERE): TRANSP says free or busy
    }
    if (icalproperty* transp = icalcomponent_get_first_property(vevent, ICAL_TRANSP_PROPERTY)) {
        const icalproperty_transp value = icalproperty_get_transp(transp);
        if (value == ICAL_TRANSP_TRANSPARENT || value == ICAL_TRANSP_TRANSPARENTNOCONFLICT)
            return EventAvailability::free;
    }
    return EventAvailability::busy;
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
        fields->organizer = participant(p, icalproperty_get_organizer(p), me, false);
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_ATTENDEE_PROPERTY))
        fields->attendees.push_back(participant(p, icalproperty_get_attendee(p), me, true));
    fields->allDay = allDay;
    if (icalproperty* status = icalcomponent_get_first_property(vevent, ICAL_STATUS_PROPERTY))
        fields->status = eventStatus(icalproperty_get_status(status));
    fields->availability = eventAvailability(vevent);
    return fields;
}

}  // namespace nh::sim
