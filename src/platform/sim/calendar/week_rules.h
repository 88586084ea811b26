#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nh::sim {

// The occurrences of a yearly rule by week number (FREQ=YEARLY with
// BYWEEKNO), read by RFC 5545 with the weeks of ISO 8601, which libical gets
// wrong (other weekdays than asked, a Tuesday among Mondays). The weeks start
// on WKST (Monday unless given); week 1 of a year is the first that has at
// least four days in it, and the weeks of year Y run from there to week 1 of
// Y + 1 (52 or 53 of them; -1 is the last). So a week's days may fall in the
// calendar year before or after: ISO week 1 of 2026 starts on Monday
// 2025-12-29. In each chosen week the days are those of BYDAY (an ordinal
// before a day plays no part), or without BYDAY DTSTART's weekday; BYMONTH,
// BYMONTHDAY and BYYEARDAY keep the days in those months and on those days
// of their calendar month and year; the times are those of BYHOUR, BYMINUTE
// and BYSECOND (else DTSTART's); BYSETPOS picks from a year's sorted set.
// Years go from DTSTART's by INTERVAL; nothing before DTSTART or after UNTIL
// (the rule's, a wall-clock time or a date) is given. Times are wall-clock
// seconds (wallSeconds), in order.
class WeekNumberRule {
public:
    // None when the rule is no yearly rule by week number, or when one year
    // of it would hold more than kMaxPerYear occurrences. `interval`: the
    // rule's INTERVAL as written (WrittenRule), when the rule's own short
    // does not hold it.
    static std::optional<WeekNumberRule> of(const icalrecurrencetype& rule, const icaltimetype& dtstart,
                                            std::optional<std::int64_t> interval = std::nullopt);

    static constexpr std::size_t kMaxPerYear = 50000;

    // Starts with the years whose weeks may reach `wall` (seconds), instead
    // of DTSTART's.
    void startNear(std::int64_t wall);

    // The next occurrence, or none after the last.
    std::optional<std::int64_t> next();

private:
    WeekNumberRule() = default;
    void fillYear();

    std::vector<int> weeks_;          // BYWEEKNO
    std::vector<int> weekdays_;       // 0 Sunday .. 6 Saturday
    std::vector<int> months_;         // BYMONTH, empty: any
    std::vector<int> monthDays_;      // BYMONTHDAY
    std::vector<int> yearDays_;       // BYYEARDAY
    std::vector<std::int64_t> times_;  // seconds of the day, sorted
    std::vector<int> setPositions_;   // BYSETPOS
    int weekStart_ = 1;                // Monday
    std::int64_t interval_ = 1;
    bool isDate_ = false;
    std::int64_t first_ = 0;                     // DTSTART
    std::optional<std::int64_t> last_;           // UNTIL, inclusive
    std::int64_t year_ = 0;                      // the next year to fill
    std::vector<std::int64_t> pending_;          // this year's, in order
    std::size_t index_ = 0;
};

// The occurrences of a plain rule, as RFC 5545 reads it: FREQ=DAILY,
// MONTHLY or YEARLY with no other parts than INTERVAL, UNTIL and COUNT, or
// FREQ=WEEKLY with BYDAY of weekdays without ordinals and WKST besides (COUNT
// is the caller's to apply). A daily, monthly or yearly rule repeats
// DTSTART's day every INTERVAL days, months or years, passing over the
// months and years that lack its day (the 31st, 29 February). A weekly
// rule's weeks start on WKST (Monday unless given): the first is the one
// that holds DTSTART, then every INTERVAL-th; in each the days are those of
// BYDAY, or DTSTART's weekday without BYDAY. All at DTSTART's time; nothing
// before DTSTART or after UNTIL (the rule's, a wall-clock time or a date) is
// given. Times are wall-clock seconds (wallSeconds), in order, into any year
// up to 9999. Most recurring events have such a rule: this walks one in
// nanoseconds an occurrence where libical's iterator takes microseconds, and
// tens of them to set up; and it knows where its n-th occurrence falls without
// walking to it, so a rule with COUNT is known to have ended.
class PlainRule {
public:
    // None when the rule is not such a rule. `interval`: the rule's INTERVAL
    // as written (WrittenRule), when the rule's own short does not hold it.
    static std::optional<PlainRule> of(const icalrecurrencetype& rule, const icaltimetype& dtstart,
                                       std::optional<std::int64_t> interval = std::nullopt);

    // Starts with the period (day, week, month, year) that holds `wall`, or
    // the one before it that the interval reaches, instead of DTSTART's.
    void startNear(std::int64_t wall);

    // The next occurrence, or none after the last.
    std::optional<std::int64_t> next();

    // Whether DTSTART is an occurrence of the rule (a weekly rule's BYDAY may
    // leave its weekday out).
    bool givesDtstart() const;
    // The n-th occurrence (from 1, as next() gives them from DTSTART, UNTIL
    // aside), worked out without walking: none when it would fall after the
    // year 9999.
    std::optional<std::int64_t> nth(std::int64_t n) const;

private:
    PlainRule() = default;

    icalrecurrencetype_frequency freq_ = ICAL_NO_RECURRENCE;
    std::vector<int> days_;             // weekly: days from the week's start, sorted
    std::int64_t timeOfDay_ = 0;        // seconds
    std::int64_t interval_ = 1;
    std::int64_t firstDay_ = 0;         // DTSTART's day; weekly: the day that starts its week
    std::int64_t firstMonth_ = 0;       // DTSTART's month, counted from the year 0
    unsigned dayOfMonth_ = 1;           // DTSTART's
    std::int64_t first_ = 0;            // DTSTART
    std::optional<std::int64_t> last_;  // UNTIL, inclusive
    std::int64_t period_ = 0;           // the period walked, from DTSTART's
    std::size_t index_ = 0;             // weekly: the next of its days
    bool done_ = false;                 // past the last
};

}  // namespace nh::sim
