#pragma once

#include "platform/event_store.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {

// One iCalendar file of a calendar, read for a query.
struct IcsSource {
    const std::string& text;  // the file's bytes
    std::string_view fileName;
    std::shared_ptr<const Calendar> calendar;
    std::span<const std::string> me;  // the current user's addresses
};

// Appends the events of the file that overlap [from, to), in the file's
// order: every VEVENT, a recurring one once per occurrence (RRULE, RDATE,
// EXDATE, and occurrences overridden by RECURRENCE-ID, also with
// RANGE=THISANDFUTURE), all occurrences sharing the event's identifier
// "<calendar>:<UID>" ("<calendar>:<file>#<n>" without a UID). A file that is
// no iCalendar text gives nothing; a VEVENT without a valid DTSTART is left
// out. A rule is followed for at most 100,000 steps per query.
void appendIcsEvents(const IcsSource& source, Date from, Date to, std::vector<std::unique_ptr<const Event>>& out);

}  // namespace nh::sim
