#pragma once

#include "platform/event_store.h"

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nh::sim {

// What a participant is besides its name, address and answer.
struct SimParticipantFacts {
    ParticipantStatus status = ParticipantStatus::unknown;
    ParticipantRole role = ParticipantRole::unknown;
    ParticipantType type = ParticipantType::unknown;
    bool me = false;
};

class SimParticipant final : public Participant {
public:
    SimParticipant(std::optional<std::string> name, std::optional<std::string> url, SimParticipantFacts facts)
        : name_(std::move(name)), url_(std::move(url)), facts_(facts) {}

    std::optional<std::string_view> name() const override { return name_; }
    std::optional<std::string_view> url() const override { return url_; }
    ParticipantStatus status() const override { return facts_.status; }
    ParticipantRole role() const override { return facts_.role; }
    ParticipantType type() const override { return facts_.type; }
    bool isCurrentUser() const override { return facts_.me; }

private:
    std::optional<std::string> name_;
    std::optional<std::string> url_;
    SimParticipantFacts facts_;
};

// What the occurrences of one event (or of one overridden occurrence) share.
struct SimEventFields {
    std::string identifier;
    std::optional<std::string> externalIdentifier;
    std::shared_ptr<const Calendar> calendar;
    std::optional<std::string> title;
    std::optional<std::string> location;
    std::optional<std::string> url;
    std::optional<std::string> notes;
    std::optional<SimParticipant> organizer;
    std::vector<SimParticipant> attendees;
    bool allDay = false;
    EventStatus status = EventStatus::none;
    EventAvailability availability = EventAvailability::busy;
};

// One occurrence.
class SimEvent final : public Event {
public:
    SimEvent(std::shared_ptr<const SimEventFields> fields, Date start, Date end)
        : fields_(std::move(fields)), start_(start), end_(end) {}

    std::optional<std::string_view> identifier() const override { return fields_->identifier; }
    std::optional<std::string_view> externalIdentifier() const override { return fields_->externalIdentifier; }
    const Calendar* calendar() const override { return fields_->calendar.get(); }
    std::optional<std::string_view> title() const override { return fields_->title; }
    Date startDate() const override { return start_; }
    Date endDate() const override { return end_; }
    bool isAllDay() const override { return fields_->allDay; }
    std::optional<std::string_view> location() const override { return fields_->location; }
    std::optional<std::string_view> url() const override { return fields_->url; }
    std::optional<std::string_view> notes() const override { return fields_->notes; }
    const Participant* organizer() const override { return fields_->organizer ? &*fields_->organizer : nullptr; }
    std::size_t attendeeCount() const override { return fields_->attendees.size(); }
    const Participant& attendee(std::size_t index) const override { return fields_->attendees.at(index); }
    EventStatus status() const override { return fields_->status; }
    EventAvailability availability() const override { return fields_->availability; }

private:
    std::shared_ptr<const SimEventFields> fields_;
    Date start_;
    Date end_;
};

// The fields of a VEVENT: UID, SUMMARY, LOCATION, URL, DESCRIPTION, ORGANIZER
// and the ATTENDEEs in file order (name CN, URL the value as written, status
// from PARTSTAT, role from ROLE, kind from CUTYPE), the status from STATUS and
// the availability from X-MICROSOFT-CDO-BUSYSTATUS or else TRANSP (see
// eventAvailability). A participant is the current user when its address, its
// "mailto:" address or its EMAIL parameter equals one of `me`, ignoring case.
// Texts that are not UTF-8 have the bad bytes replaced.
std::shared_ptr<const SimEventFields> icsEventFields(icalcomponent* vevent, std::string identifier,
                                                     std::shared_ptr<const Calendar> calendar, bool allDay,
                                                     std::span<const std::string> me);

// The participant status of a PARTSTAT value; unknown when absent or other.
ParticipantStatus participantStatus(icalparameter_partstat partstat);

// The role of a ROLE value: CHAIR, REQ-PARTICIPANT, OPT-PARTICIPANT,
// NON-PARTICIPANT; a value libical does not know (an extension) counts as
// REQ-PARTICIPANT, as RFC 5545 asks. (Absent, an attendee is required, RFC
// 5545's default; see icsEventFields.)
ParticipantRole participantRole(icalparameter_role role);

// The kind of a CUTYPE value: INDIVIDUAL a person, GROUP, RESOURCE, ROOM;
// unknown for UNKNOWN and any other value. (Absent: a person, RFC 5545's
// default.)
ParticipantType participantType(icalparameter_cutype cutype);

// The status of a VEVENT's STATUS value: TENTATIVE, CONFIRMED, CANCELLED;
// none when absent or any other value.
EventStatus eventStatus(icalproperty_status status);

// The availability of a VEVENT: its first X-MICROSOFT-CDO-BUSYSTATUS (the
// free/busy status that Outlook and Exchange write, the only one that tells
// tentative and out-of-office time) when it is FREE, TENTATIVE, BUSY or OOF
// (unavailable), in any case; otherwise its TRANSP: TRANSPARENT free, OPAQUE
// or absent busy (RFC 5545's default).
EventAvailability eventAvailability(icalcomponent* vevent);

}  // namespace nh::sim
