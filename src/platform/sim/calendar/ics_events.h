#pragma once

#include "platform/event_store.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {

class IcsZones;      // ics_time.h
class IcsZoneCache;  // ics_time.h

// One iCalendar file of a calendar, read for a query.
struct IcsSource {
    const std::string& text;  // the file's bytes
    std::string_view fileName;
    std::shared_ptr<const Calendar> calendar;
    std::span<const std::string> me;  // the current user's addresses
    // Whether an all-day event ends a second before the local midnight that
    // ends its last day (macOS 13 and later), or at that midnight (before).
    bool allDayEndsAtLastSecond = true;
};

// The calendar a file belongs to and what its events are read with.
struct IcsOwner {
    std::string_view fileName;
    std::shared_ptr<const Calendar> calendar;
    std::span<const std::string> me;  // the current user's addresses
    // Whether an all-day event ends a second before the local midnight that
    // ends its last day (macOS 13 and later), or at that midnight (before).
    bool allDayEndsAtLastSecond = true;
};

// One iCalendar file as libical reads it, with its events gathered by UID
// and, for each, the span of time its occurrences can reach (from the times
// as written, so wider than they are): parsed once and read by any number
// of queries, one at a time (libical's walks of a tree are not reentrant).
class ParsedIcs {
public:
    // The text parsed, in time linear in its length. A text that is no
    // iCalendar text gives a file of no events.
    static std::shared_ptr<ParsedIcs> parse(std::string_view text);
    ~ParsedIcs();
    ParsedIcs(const ParsedIcs&) = delete;
    ParsedIcs& operator=(const ParsedIcs&) = delete;

    // The memory the parsed file holds, estimated from its text's length and
    // how many components, properties and parameters libical made of it.
    std::size_t memoryBytes() const { return memoryBytes_; }
    // The instants (seconds since the epoch) that the file's events can
    // reach, wider than they are.
    struct Span {
        std::int64_t earliest = 0;
        std::int64_t latest = -1;
        // False when no event of the file can overlap [from, to).
        bool mayHaveEventsIn(Date from, Date to) const;
    };
    Span span() const;
    // False when no event of the file can overlap [from, to).
    bool mayHaveEventsIn(Date from, Date to) const { return span().mayHaveEventsIn(from, to); }

    struct Contents;

private:
    friend void appendIcsEvents(ParsedIcs&, const IcsOwner&, Date, Date, struct IcsBudget&,
                                std::vector<std::unique_ptr<const Event>>&);
    ParsedIcs(std::unique_ptr<Contents> contents, std::size_t memoryBytes);
    std::unique_ptr<Contents> contents_;
    std::size_t memoryBytes_;
};

// What one request may spend on recurrence rules, shared by all the files
// and all the searches (windows) it reads, so that no calendar file, however
// it is written, and no range, however long, can stall the helper or fill
// its memory. What a bound stops is never left out in silence: the request
// is answered too large (narrow the range) instead.
struct IcsBudget {
    // Zones set up are kept in `zoneCache` when one is given.
    explicit IcsBudget(std::shared_ptr<IcsZoneCache> zoneCache = nullptr);
    ~IcsBudget();
    IcsBudget(const IcsBudget&) = delete;
    IcsBudget& operator=(const IcsBudget&) = delete;

    // Periods of their frequency that rules may walk through (a rule by the
    // second walks 86,400 in a day, one by the day 365 in a year, whether its
    // other parts match there or not). libical takes 1.5 to 2.5 us a period,
    // matched or not, by the second as by the week (measured: a rule of
    // every five minutes with BYMONTH=2;BYMONTHDAY=30 walks a year, 105,120
    // periods, in 0.19 s, a weekly one 500 years in 0.06 s), so this is about
    // half a second of a request's time. The plain rules that the store
    // walks itself (PlainRule) cost far less and are charged alike, so that
    // which rules are followed never depends on how. A rule is charged what
    // its walk really takes (followRule): a series known to have ended is not
    // walked at all, and a rule that may jumps to the window.
    std::int64_t periods = 250000;
    // Steps that rules may take, occurrences before the range included.
    std::int64_t steps = 100000;
    // Set when a search left out an occurrence its range holds: a rule that
    // the budget could not follow through the window, or that cannot be
    // followed as written, or occurrences past `steps`. The events found are
    // still returned, but the request is answered too large.
    bool occurrencesLeftOut = false;
    // The bytes that the records of the events found by one search may take
    // (counted from their texts: the records take more); past them the
    // search stops gathering and `recordsPassed` is set, for the rest of
    // the request. Set again for each search.
    std::int64_t recordBytes = static_cast<std::int64_t>(kMaxEventRecordsBytes);
    bool recordsPassed = false;
    // Changes of offset that the time zones the files use may expand to,
    // about 10 to 25 microseconds each (see IcsZones).
    std::int64_t zoneChanges = 10000;
    // The time zones used so far, each charged once.
    std::unique_ptr<IcsZones> zones;
    // This budget's own number, unlike any other's in the process: what a
    // rule's learned end was charged to (WrittenRule).
    const std::uint64_t serial;

    // Whether the request's answer is too large: records past the bound,
    // occurrences left out, or times read without the zone they name.
    bool passed() const;
};

// Makes libical's errors non-fatal (a build may make them abort the process),
// once for the process; every budget's construction makes sure of it too.
void makeIcalErrorsNonFatal();

// Appends the events of the file that overlap [from, to), by the end they
// report (an all-day event's, as `source` says), in the file's
// order: every VEVENT, a recurring one once per occurrence (RRULE, RDATE,
// EXDATE, and occurrences overridden by RECURRENCE-ID, also with
// RANGE=THISANDFUTURE), all occurrences sharing the event's identifier
// "<calendar>:<UID>" ("<calendar>:<file>#<n>" without a UID). A file that is
// no iCalendar text gives nothing; a VEVENT without a valid DTSTART is left
// out. Rules are followed within `budget`, which they use up; what it cannot
// cover sets `budget.occurrencesLeftOut`.
void appendIcsEvents(const IcsSource& source, Date from, Date to, IcsBudget& budget,
                     std::vector<std::unique_ptr<const Event>>& out);

// The same for a file parsed before. The series that cannot reach the range
// are not read at all, so they charge nothing to `budget`; what a walk of one
// of its rules learns (the last occurrence of a rule with COUNT) is kept
// with the file.
void appendIcsEvents(ParsedIcs& file, const IcsOwner& owner, Date from, Date to, IcsBudget& budget,
                     std::vector<std::unique_ptr<const Event>>& out);

}  // namespace nh::sim
