#pragma once

#include "platform/sim/calendar/ics_time.h"

#include <cstdint>
#include <functional>

namespace nh::sim {

struct IcsBudget;  // ics_events.h
class WrittenRule;  // written_rules.h

// The instants [start, end) in which a search looks for a series' original
// starts: wider than its range by what an occurrence may last or be moved.
struct SeriesWindow {
    std::int64_t start;
    std::int64_t end;
};

// Follows one rule of a series whose DTSTART is `dtstart` (at the instant
// `dtstartAt`) through `window`, and calls `add` with each occurrence whose
// instant lies in it (the occurrence's time, in DTSTART's zone, and its
// instant), in order. The rule runs on DTSTART's wall clock, as floating
// times, and each occurrence is then read in DTSTART's zone on its own. An
// UNTIL in UTC bounds the occurrences' instants, whatever DTSTART's zone
// (floating and unknown zones included); another UNTIL their wall-clock
// times.
//
// The walk charges `budget` what it costs: the periods of the rule's
// frequency that it walks through (libical walks every one, matched or not)
// and each occurrence it yields. A rule whose last occurrence is known
// (UNTIL, a plain rule's COUNT worked out, or an end an earlier walk learned)
// jumps to the window: it walks from the window's start, or from the last
// start before it that the rule's frequency, interval and calendar repeat
// from (so a rule every five hours keeps its hours). A rule with COUNT whose
// end is not known walks from DTSTART, and is charged only as far as it
// walks: when it ends before the window's end, its last occurrence and that
// walk's cost are kept with the rule (WrittenRule::learnEnd), and each later
// request is charged that cost once when it passes over the rule by it.
//
// When the budget cannot cover the walk through the window, or the rule
// cannot be followed as written (refused, or an INTERVAL past what libical
// holds on a rule it must walk), `budget.occurrencesLeftOut` is set: the
// request is answered too large, never with occurrences missing.
void followRule(WrittenRule& rule, const IcsTime& dtstart, std::int64_t dtstartAt, SeriesWindow window,
                IcsBudget& budget, const std::function<void(const IcsTime&, std::int64_t)>& add);

// Charges `budget`, once a request, the walk that learned `rule`'s last
// occurrence; false, with `budget.occurrencesLeftOut` set, when it cannot.
bool chargeLearnedEnd(WrittenRule& rule, IcsBudget& budget);

}  // namespace nh::sim
