#include "platform/sim/ics_time.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

namespace nh::sim {
namespace {

// A name of the zone database: relative, of letters, digits and "_+-./",
// with no "." or ".." part, so that it can never name a file elsewhere.
bool isZoneName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
    std::size_t partStart = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            const std::string_view part = name.substr(partStart, i - partStart);
            if (part.empty() || part == "." || part == "..") return false;
            partStart = i + 1;
            continue;
        }
        const char c = name[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '+' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The wall-clock fields of `wall` (midnight for a date).
std::tm brokenDown(const icaltimetype& wall) {
    std::tm tm{};
    tm.tm_year = wall.year - 1900;
    tm.tm_mon = wall.month - 1;
    tm.tm_mday = wall.day;
    if (!wall.is_date) {
        tm.tm_hour = wall.hour;
        tm.tm_min = wall.minute;
        tm.tm_sec = wall.second;
    }
    return tm;
}

std::int64_t localSeconds(const icaltimetype& wall) {
    std::tm tm = brokenDown(wall);
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::int64_t entries(const short* list, std::size_t size) {
    std::int64_t n = 0;
    while (static_cast<std::size_t>(n) < size && list[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
    return n;
}

// The changes of offset that an observance (STANDARD or DAYLIGHT) expands to
// up to the year 3000, or -1 when one of its rules has a form that no zone
// needs and libical may spend hours on.
std::int64_t observanceCost(icalcomponent* observance) {
    int startYear = 1;
    if (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY))
        startYear = std::max(1, icalproperty_get_dtstart(p).year);
    std::int64_t cost = 1;
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (rule.freq != ICAL_YEARLY_RECURRENCE || rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX ||
            rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX ||
            rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX || rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX ||
            rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return -1;
        const std::int64_t months = entries(rule.by_month, ICAL_BY_MONTH_SIZE);
        const std::int64_t monthDays = entries(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
        std::int64_t perYear = std::max<std::int64_t>(1, months);
        if (monthDays > 0) {
            perYear = monthDays * (months ? months : 12);
        } else if (rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX) {
            perYear = 0;
            for (std::int64_t i = 0, n = entries(rule.by_day, ICAL_BY_DAY_SIZE); i < n; ++i) {
                const bool everyWeek = icalrecurrencetype_day_position(rule.by_day[i]) == 0;
                perYear += everyWeek ? (months ? 5 * months : 53) : std::max<std::int64_t>(1, months);
            }
        }
        int endYear = 3000;
        if (!icaltime_is_null_time(rule.until)) endYear = std::min(endYear, rule.until.year);
        std::int64_t changes = std::max(0, endYear - startYear + 1) * perYear;
        if (rule.count > 0) changes = std::min<std::int64_t>(changes, rule.count);
        cost += changes;
    }
    return cost;
}

std::int64_t zoneCost(icalcomponent* vtimezone) {
    std::int64_t cost = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const std::int64_t observance = observanceCost(c);
        if (observance < 0) return -1;
        cost += observance;
    }
    return cost;
}

}  // namespace

void dropCostlyZones(icalcomponent* vcalendar, std::int64_t& budget) {
    std::vector<icalcomponent*> costly;
    for (icalcomponent* z = icalcomponent_get_first_component(vcalendar, ICAL_VTIMEZONE_COMPONENT); z;
         z = icalcomponent_get_next_component(vcalendar, ICAL_VTIMEZONE_COMPONENT)) {
        const std::int64_t cost = zoneCost(z);
        if (cost < 0 || cost > budget)
            costly.push_back(z);
        else
            budget -= cost;
    }
    for (icalcomponent* z : costly) {
        icalcomponent_remove_component(vcalendar, z);
        icalcomponent_free(z);
    }
}

const icaltimezone* zoneNamed(icalcomponent* component, const char* tzid) {
    if (!tzid || !*tzid) return nullptr;
    for (icalcomponent* c = component; c; c = icalcomponent_get_parent(c))
        if (icaltimezone* zone = icalcomponent_get_timezone(c, tzid)) return zone;
    if (!isZoneName(tzid)) return nullptr;
    return icaltimezone_get_builtin_timezone(tzid);
}

std::optional<IcsTime> icsTime(icaltimetype value, icalproperty* prop, icalcomponent* component) {
    if (icaltime_is_null_time(value) || !icaltime_is_valid_time(value) || value.year < 1 || value.year > 3000 ||
        value.month < 1 || value.month > 12 || value.day < 1 || value.day > icaltime_days_in_month(value.month, value.year))
        return std::nullopt;
    IcsTime time{value, nullptr};
    time.wall.zone = nullptr;
    if (value.is_date) return time;
    if (icaltime_is_utc(value)) {
        time.zone = icaltimezone_get_utc_timezone();
    } else if (icalparameter* tzid = prop ? icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) : nullptr) {
        time.zone = zoneNamed(component, icalparameter_get_tzid(tzid));
    }
    return time;
}

std::optional<IcsTime> propertyTime(icalproperty* prop, icalcomponent* component) {
    if (!prop) return std::nullopt;
    const icalvalue* value = icalproperty_get_value(prop);
    if (!value) return std::nullopt;
    const icalvalue_kind kind = icalvalue_isa(value);
    if (kind != ICAL_DATE_VALUE && kind != ICAL_DATETIME_VALUE) return std::nullopt;
    return icsTime(icalvalue_get_datetime(value), prop, component);
}

std::int64_t instant(const IcsTime& time) {
    if (time.wall.is_date || !time.zone) return localSeconds(time.wall);
    icaltimetype wall = time.wall;
    wall.zone = nullptr;
    int isDaylight = 0;
    const int offset = icaltimezone_get_utc_offset(const_cast<icaltimezone*>(time.zone), &wall, &isDaylight);
    return wallSeconds(wall) - offset;
}

std::int64_t wallSeconds(const icaltimetype& wall) {
    std::tm tm = brokenDown(wall);
    return static_cast<std::int64_t>(timegm(&tm));
}

icaltimetype wallFromSeconds(std::int64_t seconds, bool isDate) {
    const auto t = static_cast<time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    icaltimetype wall = icaltime_null_time();
    wall.year = tm.tm_year + 1900;
    wall.month = tm.tm_mon + 1;
    wall.day = tm.tm_mday;
    if (isDate) {
        wall.is_date = 1;
    } else {
        wall.hour = tm.tm_hour;
        wall.minute = tm.tm_min;
        wall.second = tm.tm_sec;
    }
    return wall;
}

}  // namespace nh::sim
