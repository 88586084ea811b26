#pragma once

#include "platform/event_store.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {

struct IcsBudget;  // ics_events.h

// A reminder read from a VTODO.
class SimReminder final : public Reminder {
public:
    struct Fields {
        std::string identifier;
        std::optional<std::string> externalIdentifier;
        std::shared_ptr<const Calendar> list;
        std::optional<std::string> title;
        std::optional<std::string> notes;
        std::optional<std::string> url;
        std::int64_t priority = 0;
        std::optional<DueDate> due;
        bool completed = false;
        std::optional<Date> completedAt;
        bool recurring = false;
    };
    explicit SimReminder(Fields fields) : f_(std::move(fields)) {}

    std::optional<std::string_view> identifier() const override { return f_.identifier; }
    std::optional<std::string_view> externalIdentifier() const override { return f_.externalIdentifier; }
    const Calendar* calendar() const override { return f_.list.get(); }
    std::optional<std::string_view> title() const override { return f_.title; }
    std::optional<std::string_view> notes() const override { return f_.notes; }
    std::optional<std::string_view> url() const override { return f_.url; }
    std::int64_t priority() const override { return f_.priority; }
    std::optional<DueDate> dueDate() const override { return f_.due; }
    bool isCompleted() const override { return f_.completed; }
    std::optional<Date> completionDate() const override { return f_.completedAt; }
    bool hasRecurrenceRules() const override { return f_.recurring; }

private:
    Fields f_;
};

// Whether an iCalendar text holds a VTODO: a line "BEGIN:VTODO", in any
// case, without parsing the rest.
bool holdsTodo(std::string_view text);

// Appends the reminders of one iCalendar file of `list`, one per VTODO in
// the file's order, at most until `out` holds `limit`:
// - identifier "<list>:<UID>" ("<list>:<file>#<n>" without a UID, n counting
//   the file's VTODOs from 1), the external identifier the UID;
// - title SUMMARY, notes DESCRIPTION, url URL, priority PRIORITY (0 without);
// - due DUE: a DATE at the local midnight of that day, all-day; a DATE-TIME
//   in its TZID's zone, in UTC, or floating in the local zone (TZ). A
//   DURATION beside DUE (which RFC 5545 forbids) plays no part, as a
//   reminder has no length; DTSTART none either;
// - completed when it has COMPLETED or STATUS:COMPLETED, completed at the
//   COMPLETED time (none without it);
// - recurring when it has an RRULE: one reminder all the same, due as DUE
//   says (the platform gives a recurring reminder's current occurrence).
// A VTODO with a RECURRENCE-ID (one changed occurrence) is no reminder of its
// own. A file that is no iCalendar text gives nothing.
void appendIcsTodos(const std::string& text, std::string_view fileName, const std::shared_ptr<const Calendar>& list,
                    IcsBudget& budget, std::size_t limit, std::vector<std::unique_ptr<const Reminder>>& out);

}  // namespace nh::sim
