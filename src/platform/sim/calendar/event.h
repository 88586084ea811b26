#pragma once

#include "platform/event_store.h"

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nh::sim {

class SimParticipant final : public Participant {
public:
    SimParticipant(std::optional<std::string> name, std::optional<std::string> url, ParticipantStatus status,
                   bool me)
        : name_(std::move(name)), url_(std::move(url)), status_(status), me_(me) {}

    std::optional<std::string_view> name() const override { return name_; }
    std::optional<std::string_view> url() const override { return url_; }
    ParticipantStatus status() const override { return status_; }
    bool isCurrentUser() const override { return me_; }

private:
    std::optional<std::string> name_;
    std::optional<std::string> url_;
    ParticipantStatus status_;
    bool me_;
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

private:
    std::shared_ptr<const SimEventFields> fields_;
    Date start_;
    Date end_;
};

// The fields of a VEVENT: UID, SUMMARY, LOCATION, URL, DESCRIPTION, ORGANIZER
// and the ATTENDEEs in file order (name CN, URL the value as written, status
// from PARTSTAT). A participant is the current user when its address, its
// "mailto:" address or its EMAIL parameter equals one of `me`, ignoring case.
// Texts that are not UTF-8 have the bad bytes replaced.
std::shared_ptr<const SimEventFields> icsEventFields(icalcomponent* vevent, std::string identifier,
                                                     std::shared_ptr<const Calendar> calendar, bool allDay,
                                                     std::span<const std::string> me);

// The participant status of a PARTSTAT value; unknown when absent or other.
ParticipantStatus participantStatus(icalparameter_partstat partstat);

}  // namespace nh::sim
