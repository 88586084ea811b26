#include "platform/sim/calendar/week_rules.h"

#include "base/civil_days.h"

#include <algorithm>
#include <utility>

namespace nh::sim {
namespace {

constexpr std::int64_t kDay = 86400;
// No rule is followed past this year: DTSTART is never later than 3000.
constexpr std::int64_t kLastYear = 3001;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// 0 for Sunday: 1 January 1970 was a Thursday.
int weekdayOfDay(std::int64_t day) { return static_cast<int>(((day + 4) % 7 + 7) % 7); }

// The first day of week 1 of `year`, its weeks starting on `weekStart`.
std::int64_t firstWeekStart(std::int64_t year, int weekStart) {
    const std::int64_t jan1 = daysFromCivil({year, 1, 1});
    const int before = (weekdayOfDay(jan1) - weekStart + 7) % 7;  // days of its week before 1 January
    return before <= 3 ? jan1 - before : jan1 - before + 7;
}

int weekdayOf(icalrecurrencetype_weekday day) {
    return day >= ICAL_SUNDAY_WEEKDAY && day <= ICAL_SATURDAY_WEEKDAY ? static_cast<int>(day) - 1 : 1;
}

template <std::size_t N>
std::vector<int> listOf(const short (&values)[N]) {
    std::vector<int> out;
    for (std::size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(values[i]);
    return out;
}

bool matches(const std::vector<int>& wanted, int value, int count) {
    if (wanted.empty()) return true;
    for (int w : wanted)
        if (w == value || (w < 0 && count + 1 + w == value)) return true;
    return false;
}

std::int64_t wallOf(const icaltimetype& t) {
    const std::int64_t day = daysFromCivil({t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)});
    return t.is_date ? day * kDay : day * kDay + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

std::optional<WeekNumberRule> WeekNumberRule::of(const icalrecurrencetype& rule, const icaltimetype& dtstart,
                                                 std::optional<std::int64_t> interval) {
    if (rule.freq != ICAL_YEARLY_RECURRENCE || rule.by_week_no[0] == ICAL_RECURRENCE_ARRAY_MAX) return std::nullopt;
    WeekNumberRule r;
    r.weeks_ = listOf(rule.by_week_no);
    for (int d : listOf(rule.by_day))
        r.weekdays_.push_back(weekdayOf(icalrecurrencetype_day_day_of_week(static_cast<short>(d))));
    for (int m : listOf(rule.by_month)) r.months_.push_back(icalrecurrencetype_month_month(static_cast<short>(m)));
    r.monthDays_ = listOf(rule.by_month_day);
    r.yearDays_ = listOf(rule.by_year_day);
    r.setPositions_ = listOf(rule.by_set_pos);
    r.weekStart_ = weekdayOf(rule.week_start);
    r.interval_ = std::max<std::int64_t>(1, interval.value_or(rule.interval));
    r.isDate_ = dtstart.is_date != 0;
    r.first_ = wallOf(dtstart);
    if (!icaltime_is_null_time(rule.until))
        r.last_ = rule.until.is_date ? wallOf(rule.until) + kDay - 1 : wallOf(rule.until);
    if (r.weekdays_.empty()) r.weekdays_.push_back(weekdayOfDay(floorDiv(r.first_, kDay)));
    std::sort(r.weekdays_.begin(), r.weekdays_.end());
    r.weekdays_.erase(std::unique(r.weekdays_.begin(), r.weekdays_.end()), r.weekdays_.end());
    if (r.isDate_) {
        r.times_ = {0};
    } else {
        auto orDefault = [](std::vector<int> v, int fallback) { return v.empty() ? std::vector<int>{fallback} : v; };
        const auto hours = orDefault(listOf(rule.by_hour), dtstart.hour);
        const auto minutes = orDefault(listOf(rule.by_minute), dtstart.minute);
        const auto seconds = orDefault(listOf(rule.by_second), dtstart.second);
        if (hours.size() * minutes.size() * seconds.size() * r.weeks_.size() * r.weekdays_.size() > kMaxPerYear)
            return std::nullopt;
        for (int h : hours)
            for (int m : minutes)
                for (int s : seconds)
                    if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60)
                        r.times_.push_back(h * 3600 + m * 60 + s);
        std::sort(r.times_.begin(), r.times_.end());
        r.times_.erase(std::unique(r.times_.begin(), r.times_.end()), r.times_.end());
    }
    r.year_ = dtstart.year;
    return r;
}

void WeekNumberRule::startNear(std::int64_t wall) {
    // Week-year Y holds days from late December of Y - 1 on.
    const std::int64_t target = civilFromDays(floorDiv(wall, kDay)).year - 1;
    if (target <= year_) return;
    year_ += (target - year_) / interval_ * interval_;
    pending_.clear();
    index_ = 0;
}

void WeekNumberRule::fillYear() {
    pending_.clear();
    index_ = 0;
    const std::int64_t year = year_;
    year_ += interval_;
    const std::int64_t week1 = firstWeekStart(year, weekStart_);
    const int weekCount = static_cast<int>((firstWeekStart(year + 1, weekStart_) - week1) / 7);
    std::vector<std::int64_t> days;
    for (int n : weeks_) {
        const int week = n > 0 ? n : weekCount + 1 + n;
        if (week < 1 || week > weekCount) continue;
        const std::int64_t start = week1 + 7 * (week - 1);
        for (std::int64_t day = start; day < start + 7; ++day) {
            if (!std::binary_search(weekdays_.begin(), weekdays_.end(), weekdayOfDay(day))) continue;
            const CivilDay civil = civilFromDays(day);
            const int monthLength = static_cast<int>(daysInMonth(civil.year, civil.month));
            const int yearLength = isLeapYear(civil.year) ? 366 : 365;
            const int dayOfYear = static_cast<int>(day - daysFromCivil({civil.year, 1, 1})) + 1;
            if (!months_.empty() && std::find(months_.begin(), months_.end(), static_cast<int>(civil.month)) == months_.end())
                continue;
            if (!matches(monthDays_, static_cast<int>(civil.day), monthLength)) continue;
            if (!matches(yearDays_, dayOfYear, yearLength)) continue;
            days.push_back(day);
        }
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    std::vector<std::int64_t> set;
    set.reserve(days.size() * times_.size());
    for (std::int64_t day : days)
        for (std::int64_t t : times_) set.push_back(day * kDay + t);
    if (!setPositions_.empty()) {
        std::vector<std::int64_t> picked;
        const int size = static_cast<int>(set.size());
        for (int p : setPositions_) {
            const int i = p > 0 ? p - 1 : size + p;
            if (i >= 0 && i < size) picked.push_back(set[i]);
        }
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        set = std::move(picked);
    }
    for (std::int64_t t : set)
        if (t >= first_) pending_.push_back(t);
}

std::optional<std::int64_t> WeekNumberRule::next() {
    while (index_ >= pending_.size()) {
        // The days of week-year Y begin at most three days before 1 January.
        const std::int64_t yearStart = (daysFromCivil({year_, 1, 1}) - 3) * kDay;
        if (year_ > kLastYear || (last_ && yearStart > *last_)) return std::nullopt;
        fillYear();
    }
    const std::int64_t t = pending_[index_++];
    if (last_ && t > *last_) {
        pending_.clear();
        index_ = 0;
        year_ = kLastYear + 1;
        return std::nullopt;
    }
    return t;
}

namespace {

bool hasNone(const short* values) { return values[0] == ICAL_RECURRENCE_ARRAY_MAX; }

// The first day of year 10000: no occurrence is walked to.
constexpr std::int64_t kAfterLastDay = daysFromCivil({10000, 1, 1});

}  // namespace

std::optional<PlainRule> PlainRule::of(const icalrecurrencetype& rule, const icaltimetype& dtstart,
                                       std::optional<std::int64_t> interval) {
    const bool known = rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE ||
                       rule.freq == ICAL_MONTHLY_RECURRENCE || rule.freq == ICAL_YEARLY_RECURRENCE;
    if (!known || rule.rscale || !hasNone(rule.by_second) || !hasNone(rule.by_minute) || !hasNone(rule.by_hour) ||
        !hasNone(rule.by_month_day) || !hasNone(rule.by_year_day) || !hasNone(rule.by_week_no) ||
        !hasNone(rule.by_month) || !hasNone(rule.by_set_pos) ||
        (rule.freq != ICAL_WEEKLY_RECURRENCE && !hasNone(rule.by_day)))
        return std::nullopt;
    PlainRule r;
    r.freq_ = rule.freq;
    r.first_ = wallOf(dtstart);
    const std::int64_t startDay = floorDiv(r.first_, kDay);
    r.timeOfDay_ = r.first_ - startDay * kDay;
    r.interval_ = std::max<std::int64_t>(1, interval.value_or(rule.interval));
    r.firstDay_ = startDay;
    r.firstMonth_ = std::int64_t{dtstart.year} * 12 + dtstart.month - 1;
    r.dayOfMonth_ = static_cast<unsigned>(dtstart.day);
    if (rule.freq == ICAL_WEEKLY_RECURRENCE) {
        const int weekStart = weekdayOf(rule.week_start);
        for (int d : listOf(rule.by_day)) {
            const auto day = static_cast<short>(d);
            if (icalrecurrencetype_day_position(day) != 0) return std::nullopt;
            r.days_.push_back((weekdayOf(icalrecurrencetype_day_day_of_week(day)) - weekStart + 7) % 7);
        }
        if (r.days_.empty()) r.days_.push_back((weekdayOfDay(startDay) - weekStart + 7) % 7);
        std::sort(r.days_.begin(), r.days_.end());
        r.days_.erase(std::unique(r.days_.begin(), r.days_.end()), r.days_.end());
        r.firstDay_ = startDay - (weekdayOfDay(startDay) - weekStart + 7) % 7;
    }
    // UNTIL as libical compares it where it is not of DTSTART's kind: a
    // date ends a rule of date-times before its midnight (UNTIL=20250301
    // ends one of 09:30, or of 00:00, on 28 February), and a rule of dates
    // ends on the date of a date-time.
    if (!icaltime_is_null_time(rule.until)) {
        const std::int64_t until = wallOf(rule.until);
        if (dtstart.is_date)
            r.last_ = floorDiv(until, kDay) * kDay;
        else
            r.last_ = rule.until.is_date ? until - 1 : until;
    }
    return r;
}

void PlainRule::startNear(std::int64_t wall) {
    const std::int64_t day = floorDiv(wall, kDay);
    std::int64_t periods = 0;
    switch (freq_) {
    case ICAL_DAILY_RECURRENCE:
        periods = day - firstDay_;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        periods = floorDiv(day - firstDay_, 7);
        break;
    default: {
        const CivilDay civil = civilFromDays(day);
        const std::int64_t months = civil.year * 12 + civil.month - 1 - firstMonth_;
        periods = freq_ == ICAL_MONTHLY_RECURRENCE ? months : floorDiv(months, 12);
    }
    }
    if (periods / interval_ <= period_) return;
    period_ = periods / interval_;
    index_ = 0;
}

std::optional<std::int64_t> PlainRule::next() {
    while (!done_) {
        std::int64_t day = 0;
        if (freq_ == ICAL_WEEKLY_RECURRENCE) {
            if (index_ >= days_.size()) {
                ++period_;
                index_ = 0;
            }
            day = firstDay_ + 7 * interval_ * period_ + days_[index_++];
        } else if (freq_ == ICAL_DAILY_RECURRENCE) {
            day = firstDay_ + interval_ * period_++;
        } else {
            const std::int64_t month = firstMonth_ + interval_ * period_++ * (freq_ == ICAL_YEARLY_RECURRENCE ? 12 : 1);
            const CivilDay civil{floorDiv(month, 12), static_cast<unsigned>(month - floorDiv(month, 12) * 12 + 1),
                                 dayOfMonth_};
            if (civil.year >= 10000) break;
            if (civil.day > daysInMonth(civil.year, civil.month)) continue;  // no such day that month
            day = daysFromCivil(civil);
        }
        if (day >= kAfterLastDay) break;
        const std::int64_t t = day * kDay + timeOfDay_;
        if (t < first_) continue;
        if (last_ && t > *last_) break;
        return t;
    }
    done_ = true;
    return std::nullopt;
}

bool PlainRule::givesDtstart() const {
    if (freq_ != ICAL_WEEKLY_RECURRENCE) return true;
    const std::int64_t offset = floorDiv(first_, kDay) - firstDay_;
    return std::binary_search(days_.begin(), days_.end(), static_cast<int>(offset));
}

namespace {

std::int64_t gcd(std::int64_t a, std::int64_t b) {
    while (b != 0) a = std::exchange(b, a % b);
    return a;
}

// Months of 400 Gregorian years, after which the lengths of months repeat.
constexpr std::int64_t kCycleMonths = 4800;
// Month 0 of a cycle: January of a year that is a multiple of 400.
bool monthHasDay(std::int64_t monthOfCycle, unsigned day) {
    return day <= daysInMonth(2000 + monthOfCycle / 12, static_cast<unsigned>(monthOfCycle % 12 + 1));
}

}  // namespace

std::optional<std::int64_t> PlainRule::nth(std::int64_t n) const {
    if (n < 1) return std::nullopt;
    const std::int64_t index = n - 1;
    std::int64_t day = 0;
    if (freq_ == ICAL_DAILY_RECURRENCE) {
        if (index > (kAfterLastDay - firstDay_) / interval_) return std::nullopt;
        day = firstDay_ + interval_ * index;
    } else if (freq_ == ICAL_WEEKLY_RECURRENCE) {
        // The first week gives its days from DTSTART's on; every later one all of them.
        const std::int64_t offset = floorDiv(first_, kDay) - firstDay_;
        const auto from = std::lower_bound(days_.begin(), days_.end(), static_cast<int>(offset));
        const std::int64_t inFirst = days_.end() - from;
        const auto size = static_cast<std::int64_t>(days_.size());
        std::int64_t week = 0, at = 0;
        if (index < inFirst) {
            at = (from - days_.begin()) + index;
        } else {
            week = 1 + (index - inFirst) / size;
            at = (index - inFirst) % size;
        }
        if (week > (kAfterLastDay - firstDay_) / (7 * interval_)) return std::nullopt;
        day = firstDay_ + 7 * interval_ * week + days_[static_cast<std::size_t>(at)];
    } else {
        // Months and years without DTSTART's day are passed over; their
        // lengths repeat every 400 years, so whole cycles are counted at
        // once and at most one is walked.
        const std::int64_t step = interval_ * (freq_ == ICAL_YEARLY_RECURRENCE ? 12 : 1);
        const std::int64_t stepOfCycle = step % kCycleMonths;
        const std::int64_t startOfCycle = ((firstMonth_ % kCycleMonths) + kCycleMonths) % kCycleMonths;
        auto hasDay = [&](std::int64_t k) {
            return monthHasDay((startOfCycle + k % kCycleMonths * stepOfCycle) % kCycleMonths, dayOfMonth_);
        };
        std::int64_t k = index;
        if (dayOfMonth_ > 28) {
            const std::int64_t cycle = kCycleMonths / gcd(stepOfCycle == 0 ? kCycleMonths : stepOfCycle, kCycleMonths);
            std::int64_t perCycle = 0;
            for (std::int64_t i = 0; i < cycle; ++i) perCycle += hasDay(i) ? 1 : 0;
            k = index / perCycle * cycle;
            for (std::int64_t left = index % perCycle;; ++k) {
                if (!hasDay(k)) continue;
                if (left-- == 0) break;
            }
        }
        const std::int64_t lastMonth = 10000 * 12 - 1;
        if (k > (lastMonth - firstMonth_) / step) return std::nullopt;
        const std::int64_t month = firstMonth_ + k * step;
        day = daysFromCivil({floorDiv(month, 12), static_cast<unsigned>(month - floorDiv(month, 12) * 12 + 1),
                             dayOfMonth_});
    }
    if (day >= kAfterLastDay) return std::nullopt;
    return day * kDay + timeOfDay_;
}

}  // namespace nh::sim
