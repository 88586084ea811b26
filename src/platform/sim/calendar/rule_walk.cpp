#include "platform/sim/calendar/rule_walk.h"

#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/week_rules.h"
#include "platform/sim/calendar/written_rules.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <optional>

namespace nh::sim {
namespace {

using Seconds = std::int64_t;

// The length of one period of a rule's frequency, at least (a month has 28
// days or more); none for what is no frequency.
Seconds periodSeconds(icalrecurrencetype_frequency freq) {
    switch (freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return 1;
    case ICAL_MINUTELY_RECURRENCE:
        return 60;
    case ICAL_HOURLY_RECURRENCE:
        return 3600;
    case ICAL_DAILY_RECURRENCE:
        return kDay;
    case ICAL_WEEKLY_RECURRENCE:
        return 7 * kDay;
    case ICAL_MONTHLY_RECURRENCE:
        return 28 * kDay;
    case ICAL_YEARLY_RECURRENCE:
        return 365 * kDay;
    default:
        return 1;
    }
}

// libical's recurrence iterator yields nothing after this year.
constexpr int kLastRuleYear = 2582;
// 400 Gregorian years: 146,097 days, a whole number of weeks.
constexpr Seconds kFourCenturies = 146097 * kDay;

// How far (in wall-clock seconds) a rule that walks from `firstYear` to
// `lastYear` is run earlier so that libical follows it to the end: whole
// spans of 400 years, none when the walk ends in time, or when the rule would
// then start before the year 1 (one that walks over 2,500 years: it is
// followed as far as libical goes).
Seconds rulesShift(int lastYear, int firstYear) {
    if (lastYear <= kLastRuleYear) return 0;
    const int spans = (lastYear - kLastRuleYear + 399) / 400;
    if (firstYear - 400 * spans < 1) return 0;
    return spans * kFourCenturies;
}

// The latest shift of DTSTART, forward and no further than `toward`, after
// which the rule gives the same times as from DTSTART: a whole number of its
// intervals of a fixed length (seconds to weeks), or of 400 years for months
// and years, whose calendar repeats to the weekday, so that every BY part
// and every default taken from DTSTART falls alike.
Seconds alignedShift(icalrecurrencetype_frequency freq, std::int64_t interval, Seconds from, Seconds toward) {
    if (toward <= from) return 0;
    Seconds cycle = 0;
    if (freq == ICAL_MONTHLY_RECURRENCE || freq == ICAL_YEARLY_RECURRENCE) {
        const std::int64_t perCycle = freq == ICAL_MONTHLY_RECURRENCE ? 4800 : 400;  // periods in 400 years
        const std::int64_t spans = interval / std::gcd(interval, perCycle);         // 400 years each
        if (spans > (toward - from) / kFourCenturies) return 0;
        cycle = spans * kFourCenturies;
    } else {
        if (interval > (toward - from) / periodSeconds(freq)) return 0;
        cycle = periodSeconds(freq) * interval;
    }
    return (toward - from) / cycle * cycle;
}

// The wall-clock times a rule yields from DTSTART on, in order: a yearly
// rule by week number from WeekNumberRule, a plain one (PlainRule) by the
// store itself, any other from libical's iterator. libical yields nothing past
// the year 2582, and the Gregorian calendar repeats every 400 years to the
// weekday: so a rule that walks further (to `lastYear`) runs that many
// centuries earlier and its occurrences are moved back, every BY part and
// INTERVAL falling on the same days. Given `near`, the walk starts near that
// wall-clock time instead (a rule with no COUNT left to count).
class RuleSteps {
public:
    RuleSteps(icalrecurrencetype rule, const icaltimetype& dtstart, std::int64_t interval, int lastYear,
              std::optional<Seconds> near)
        : isDate_(dtstart.is_date != 0), from_(wallSeconds(dtstart)) {
        if ((weeks_ = WeekNumberRule::of(rule, dtstart, interval)) ||
            (plain_ = PlainRule::of(rule, dtstart, interval))) {
            if (near && *near > from_) {
                if (weeks_) weeks_->startNear(*near);
                if (plain_) plain_->startNear(*near);
                from_ = *near;
            }
            return;
        }
        // libical holds an INTERVAL in a short: a larger one cannot be
        // followed as written.
        if (interval > SHRT_MAX) return;
        if (near) from_ += alignedShift(rule.freq, interval, from_, *near);
        shift_ = rulesShift(lastYear, wallFromSeconds(from_, false).year);
        rule.until = shifted(rule.until, -shift_);
        iterator_ = icalrecur_iterator_new(rule, wallFromSeconds(from_ - shift_, isDate_));
    }
    ~RuleSteps() {
        if (iterator_) icalrecur_iterator_free(iterator_);
    }
    RuleSteps(const RuleSteps&) = delete;
    RuleSteps& operator=(const RuleSteps&) = delete;

    bool valid() const { return weeks_ || plain_ || iterator_; }
    // The wall-clock time the walk starts from.
    Seconds from() const { return from_; }

    // The next time, or the null time after the last.
    icaltimetype next() {
        if (weeks_ || plain_) {
            const auto t = weeks_ ? weeks_->next() : plain_->next();
            return t ? wallFromSeconds(*t, isDate_) : icaltime_null_time();
        }
        return shifted(icalrecur_iterator_next(iterator_), shift_);
    }

private:
    static icaltimetype shifted(const icaltimetype& t, Seconds by) {
        return by == 0 || icaltime_is_null_time(t) ? t : wallFromSeconds(wallSeconds(t) + by, t.is_date != 0);
    }

    std::optional<WeekNumberRule> weeks_;
    std::optional<PlainRule> plain_;
    bool isDate_;
    Seconds from_;
    Seconds shift_ = 0;
    icalrecur_iterator* iterator_ = nullptr;
};

void leaveOut(IcsBudget& budget) { budget.occurrencesLeftOut = true; }

}  // namespace

bool chargeLearnedEnd(WrittenRule& rule, IcsBudget& budget) {
    if (!rule.learned() || rule.chargedTo(budget.serial)) return true;
    if (rule.learnedCost() > budget.periods) {
        leaveOut(budget);
        return false;
    }
    budget.periods -= rule.learnedCost();
    rule.charge(budget.serial);
    return true;
}

void followRule(WrittenRule& rule, const IcsTime& dtstart, std::int64_t dtstartAt, SeriesWindow window,
                IcsBudget& budget, const std::function<void(const IcsTime&, std::int64_t)>& add) {
    if (rule.refused() || !chargeLearnedEnd(rule, budget)) return leaveOut(budget);
    icalrecurrencetype parts = rule.parts();
    if (parts.freq == ICAL_NO_RECURRENCE) return leaveOut(budget);
    const bool allDay = dtstart.wall.is_date != 0;
    const Seconds startWall = wallSeconds(dtstart.wall);

    // An UNTIL in UTC on a rule of date-times bounds the occurrences'
    // instants (the walkers would compare it with wall-clock times); any
    // other UNTIL, and a last occurrence known, bound them on the wall clock.
    std::optional<Seconds> untilAt;
    if (const auto& until = rule.until()) {
        if (!allDay && icaltime_is_utc(*until))
            untilAt = wallSeconds(*until);
        else
            parts.until = *until;
    }
    const auto last = rule.lastStart();
    if (last) {
        const icaltimetype end = wallFromSeconds(*last, allDay);
        if (icaltime_is_null_time(parts.until) || icaltime_compare(parts.until, end) > 0) parts.until = end;
    }
    const bool counting = rule.count() > 0 && !last;

    // Instants follow the wall clock, except where the clocks change: a
    // time after a gap can be an earlier instant than one in the gap (in
    // Berlin on 2026-03-29, 03:00 is 01:00Z and 02:30 is 01:30Z). Near a
    // change the rule is followed a day further, more than any wall-clock
    // time is from its instant.
    auto wallBound = [&](Seconds s) {
        const bool change = utcOffset(dtstart, s - kDay) != utcOffset(dtstart, s + kDay);
        return change ? s + kDay : s + utcOffset(dtstart, s);
    };
    const Seconds endWall = wallBound(window.end);
    Seconds stopWall = untilAt ? std::min(endWall, wallBound(*untilAt)) : endWall;
    if (!icaltime_is_null_time(parts.until))
        stopWall = std::min(stopWall, wallSeconds(parts.until) + (parts.until.is_date ? kDay : 0));
    const Seconds cycle = periodSeconds(parts.freq) * std::min<std::int64_t>(rule.interval(), 1'000'000'000);
    auto periodsBetween = [&](Seconds from, Seconds to) { return std::max<Seconds>(0, to - from) / cycle + 1; };

    // A rule with COUNT still to count walks from DTSTART as far as the
    // budget pays for; it may end before.
    bool cut = false;
    if (counting && periodsBetween(startWall, stopWall) > budget.periods) {
        if (budget.periods <= 0) return leaveOut(budget);
        stopWall = startWall + budget.periods * cycle - 1;
        cut = true;
    }
    if (icaltime_is_null_time(parts.until) || wallSeconds(parts.until) > stopWall)
        parts.until = wallFromSeconds(stopWall, allDay);
    const bool jump = !counting && dtstartAt < window.start;
    // The walk starts at the window's start at the latest: a rule that could
    // not be paid for from there is not set up at all.
    if (!counting && periodsBetween(jump ? std::max(startWall, window.start) : startWall, stopWall) > budget.periods)
        return leaveOut(budget);
    RuleSteps steps(parts, dtstart.wall, rule.interval(), wallFromSeconds(endWall, false).year,
                    jump ? std::optional<Seconds>(window.start) : std::nullopt);
    if (!steps.valid()) return leaveOut(budget);
    if (!counting) {
        const std::int64_t periods = periodsBetween(steps.from(), stopWall);
        if (periods > budget.periods) return leaveOut(budget);
        budget.periods -= periods;
    }

    // DTSTART is the first occurrence, and so the first of COUNT, also when
    // the rule itself would not yield it (a Wednesday DTSTART of a rule on
    // Tuesdays): the rule then gives COUNT - 1 others.
    std::int64_t countLeft = rule.count();
    bool firstStep = true;
    Seconds lastCounted = startWall, walkedTo = stopWall;
    bool ended = false;  // by COUNT
    for (;;) {
        const icaltimetype next = steps.next();
        if (icaltime_is_null_time(next)) break;
        const Seconds wall = wallSeconds(next);
        walkedTo = wall;
        if (counting) {
            if (firstStep && wall != startWall) --countLeft;
            firstStep = false;
            if (countLeft <= 0) {
                ended = true;
                break;
            }
        }
        if (wall >= endWall) break;
        if (budget.steps <= 0) {
            leaveOut(budget);
            break;
        }
        --budget.steps;
        IcsTime t{next, dtstart.zone};
        t.wall.zone = nullptr;
        const Seconds s = instant(t);
        if (!untilAt || s <= *untilAt) {
            if (s >= window.start && s < window.end) add(t, s);
        }
        if (counting) {
            lastCounted = wall;
            if (--countLeft == 0) {
                ended = true;
                break;
            }
        }
    }
    if (!counting) return;
    const std::int64_t paid = periodsBetween(startWall, std::min(walkedTo, stopWall));
    budget.periods -= std::min(paid, budget.periods);
    if (ended)
        rule.learnEnd(lastCounted, periodsBetween(startWall, lastCounted), budget.serial);
    else if (cut)
        leaveOut(budget);  // it goes on in the window past what the budget paid for
}

}  // namespace nh::sim
