#include "platform/sim/calendar/ics_time.h"

#include "base/civil_days.h"
#include "platform/sim/calendar/ics_events.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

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

// libical expands a zone's rules into its changes of offset from the zone's
// first year to five years after the year asked for (at least after this
// year), up to the year 2582, and expands them all again for every time
// past that: a year-3000 time cost milliseconds each. Times are therefore
// never asked for past kLastAskedYear: a later year takes the offsets of the
// year among the 28 before it that has the same calendar (leap or not,
// 1 January on the same weekday), as the rules in force then keep repeating.
// The expansion then reaches kLastAskedYear + 5 at most, or five years after
// this year when that is later.
constexpr int kLastAskedYear = 2037;

// Fixed costs, in the budget's changes of offset: reading a zone of the
// system's database and building its VTIMEZONE (0.3 to 0.8 ms), setting up
// a zone of a file, and each rule of a zone (libical sets up a recurrence
// iterator with ICU calendars, about 65 microseconds).
constexpr std::int64_t kDatabaseZoneCost = 40;
constexpr std::int64_t kFileZoneCost = 2;
constexpr std::int64_t kZoneRuleCost = 5;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// 0 for Sunday: 1 January 1970 was a Thursday.
int weekdayOfDay(std::int64_t days) { return static_cast<int>(((days + 4) % 7 + 7) % 7); }

int lastExpandedYear() {
    static const int year = [] {
        const auto today = civilFromDays(floorDiv(static_cast<std::int64_t>(std::time(nullptr)), kDay));
        return static_cast<int>(std::max<std::int64_t>(kLastAskedYear, today.year)) + 5;
    }();
    return year;
}

// For each kind of year, leap or not and 1 January on each weekday, the
// first year of that kind from kLastAskedYear - 27 on: 28 years of the
// Gregorian calendar between two leap centuries hold every kind.
struct SameCalendarYears {
    std::int64_t year[2][7] = {};
    constexpr SameCalendarYears() {
        for (std::int64_t y = kLastAskedYear; y >= kLastAskedYear - 27; --y) {
            const std::int64_t newYear = daysFromCivil({y, 1, 1});
            year[isLeapYear(y) ? 1 : 0][((newYear + 4) % 7 + 7) % 7] = y;
        }
    }
};
constexpr SameCalendarYears kSameCalendarYears;
static_assert([] {
    for (const auto& kind : kSameCalendarYears.year)
        for (std::int64_t year : kind)
            if (year == 0) return false;
    return true;
}());

// `utc` moved into a year no later than kLastAskedYear with the same calendar.
std::int64_t foldedIntoExpandedYears(std::int64_t utc) {
    const std::int64_t day = floorDiv(utc, kDay);
    const CivilDay civil = civilFromDays(day);
    if (civil.year <= kLastAskedYear) return utc;
    const std::int64_t newYear = daysFromCivil({civil.year, 1, 1});
    const std::int64_t sameYear = kSameCalendarYears.year[isLeapYear(civil.year) ? 1 : 0][weekdayOfDay(newYear)];
    return utc + (daysFromCivil({sameYear, 1, 1}) - newYear) * kDay;
}

// Zones freed so far: a zone's address may then name another, so the
// offsets remembered (ZoneOffsetMemo) are forgotten when this changes.
std::atomic<std::uint64_t> zonesFreed{0};

void freeZone(icaltimezone* zone) {
    zonesFreed.fetch_add(1);
    icaltimezone_free(zone, 1);
}

// Offsets that libical gave, by zone and instant (folded into the years it
// expands), in a table of fixed size, a thread's own: a rule followed over
// centuries asks for the same few thousand instants of those 28 years again
// and again (libical takes a lock and a search for each, ten times the
// table's cost).
class ZoneOffsetMemo {
public:
    std::optional<int> find(const icaltimezone* zone, std::int64_t utc) {
        forgetFreedZones();
        const Entry& e = entries_[slot(zone, utc)];
        if (e.zone == zone && e.utc == utc) return e.offset;
        return std::nullopt;
    }
    void keep(const icaltimezone* zone, std::int64_t utc, int offset) { entries_[slot(zone, utc)] = {zone, utc, offset}; }

private:
    static constexpr std::size_t kEntries = 4096;
    struct Entry {
        const icaltimezone* zone = nullptr;
        std::int64_t utc = 0;
        int offset = 0;
    };
    static std::size_t slot(const icaltimezone* zone, std::int64_t utc) {
        const std::uint64_t mixed = (reinterpret_cast<std::uintptr_t>(zone) >> 4) ^
                                    (static_cast<std::uint64_t>(utc) * 0x9E3779B97F4A7C15u);
        return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15u) >> 52) % kEntries;
    }
    void forgetFreedZones() {
        const std::uint64_t freed = zonesFreed.load();
        if (freed == freedSeen_) return;
        entries_.fill({});
        freedSeen_ = freed;
    }
    std::array<Entry, kEntries> entries_{};
    std::uint64_t freedSeen_ = zonesFreed.load();
};

// The offset from UTC, in seconds, of `zone` at the instant `utc`. Unlike a
// local time, an instant has exactly one offset.
int zoneOffset(const icaltimezone* zone, std::int64_t utc) {
    thread_local std::unique_ptr<ZoneOffsetMemo> memo;
    const std::int64_t folded = foldedIntoExpandedYears(utc);
    if (!memo) memo = std::make_unique<ZoneOffsetMemo>();
    if (const auto known = memo->find(zone, folded)) return *known;
    icaltimetype t = wallFromSeconds(folded, false);
    t.zone = icaltimezone_get_utc_timezone();
    int isDaylight = 0;
    const int offset = icaltimezone_get_utc_offset_of_utc_time(const_cast<icaltimezone*>(zone), &t, &isDaylight);
    memo->keep(zone, folded, offset);
    return offset;
}

// The same for the local zone (TZ). The C library follows the zone's rules
// into any year.
int localOffset(std::int64_t utc) {
    const auto t = static_cast<std::time_t>(utc);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return static_cast<int>(tm.tm_gmtoff);
}

// The instant of the wall-clock time `wall` (seconds, read as if UTC) in a
// zone whose offset at each instant `offsetAt` gives. The offsets a day
// before and a day after are the candidates (no zone changes twice in a
// day); a candidate holds when the zone has that offset at the instant it
// gives. Both hold in the hour that the clocks pass twice: the first, the
// earlier instant. Neither holds in a gap: the offset from before the change.
// (mktime starts from the offset of its previous conversion instead, so its
// answer for a time in the repeated hour depends on what it converted before.)
template <class OffsetAt>
std::int64_t instantOfWall(std::int64_t wall, OffsetAt offsetAt) {
    const int before = offsetAt(wall - kDay);
    const int after = offsetAt(wall + kDay);
    const std::int64_t first = wall - before;
    const std::int64_t second = wall - after;
    const bool firstHolds = offsetAt(first) == before;
    const bool secondHolds = before == after ? firstHolds : offsetAt(second) == after;
    if (firstHolds && secondHolds) return std::min(first, second);
    if (secondHolds) return second;
    return first;
}

std::int64_t entries(const short* list, std::size_t size) {
    std::int64_t n = 0;
    while (static_cast<std::size_t>(n) < size && list[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
    return n;
}

// The changes of offset that an observance (STANDARD or DAYLIGHT) expands to
// up to the last year libical expands, or -1 when one of its rules has a form
// that no zone needs and libical may spend hours on.
std::int64_t observanceCost(icalcomponent* observance) {
    int startYear = 1;
    if (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY))
        startYear = std::max(1, icalproperty_get_dtstart(p).year);
    std::int64_t cost = 1;
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(observance, ICAL_RDATE_PROPERTY))
        ++cost;
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
        cost += kZoneRuleCost;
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
        int endYear = lastExpandedYear();
        if (!icaltime_is_null_time(rule.until)) endYear = std::min(endYear, rule.until.year);
        std::int64_t changes = std::max(0, endYear - startYear + 1) * perYear;
        if (rule.count > 0) changes = std::min<std::int64_t>(changes, rule.count);
        cost += changes;
    }
    return cost;
}

std::int64_t zoneCost(icalcomponent* vtimezone) {
    std::int64_t cost = 0;
    if (!vtimezone) return cost;
    for (icalcomponent* c = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        // libical expands no other part.
        if (icalcomponent_isa(c) != ICAL_XSTANDARD_COMPONENT && icalcomponent_isa(c) != ICAL_XDAYLIGHT_COMPONENT)
            continue;
        const std::int64_t observance = observanceCost(c);
        if (observance < 0) return -1;
        cost += observance;
    }
    return cost;
}

// Calls `onPart` with each STANDARD and DAYLIGHT part of `vtimezone` and
// `onProperty` with each of its properties that the zone's offsets depend on,
// its DTSTART, TZOFFSETFROM, TZOFFSETTO, RDATEs and RRULEs: libical reads no
// others.
template <class OnPart, class OnProperty>
void forEachOffsetRule(icalcomponent* vtimezone, OnPart onPart, OnProperty onProperty) {
    for (icalcomponent* part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(part);
        if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
        onPart(kind);
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_ANY_PROPERTY)) {
            switch (icalproperty_isa(p)) {
            case ICAL_DTSTART_PROPERTY:
            case ICAL_TZOFFSETFROM_PROPERTY:
            case ICAL_TZOFFSETTO_PROPERTY:
            case ICAL_RDATE_PROPERTY:
            case ICAL_RRULE_PROPERTY:
                onProperty(p);
                break;
            default:
                break;
            }
        }
    }
}

// What `vtimezone`'s offsets depend on, as text: copies that differ only in
// their names or notes are one zone.
std::string offsetRulesText(icalcomponent* vtimezone) {
    std::string text;
    forEachOffsetRule(
        vtimezone, [&](icalcomponent_kind kind) { text += kind == ICAL_XSTANDARD_COMPONENT ? "STANDARD\n" : "DAYLIGHT\n"; },
        [&](icalproperty* p) {
            if (const char* written = icalproperty_as_ical_string(p)) text += written;
        });
    return text;
}

// A VTIMEZONE of just those parts, so that what a query keeps of a zone is
// what its cost counts.
std::unique_ptr<icalcomponent, ComponentFree> offsetRules(icalcomponent* vtimezone) {
    std::unique_ptr<icalcomponent, ComponentFree> rules(icalcomponent_new(ICAL_VTIMEZONE_COMPONENT));
    if (!rules) return rules;
    icalcomponent_add_property(rules.get(), icalproperty_new_tzid("zone"));
    icalcomponent* copy = nullptr;
    forEachOffsetRule(
        vtimezone,
        [&](icalcomponent_kind kind) {
            copy = icalcomponent_new(kind);
            icalcomponent_add_component(rules.get(), copy);
        },
        [&](icalproperty* p) { icalcomponent_add_property(copy, icalproperty_new_clone(p)); });
    return rules;
}

// Has libical expand the zone's changes of offset once, as far as it ever
// will (see kLastAskedYear), so that what it costs is what was charged: asked
// for a later year than it has expanded, it expands the zone all over again.
void expandOnce(const icaltimezone* zone) {
    zoneOffset(zone, daysFromCivil({kLastAskedYear, 12, 31}) * kDay);
}

}  // namespace

IcsZoneCache::~IcsZoneCache() {
    for (auto& [text, zone] : zones_) freeZone(zone);
}

IcsZones::~IcsZones() {
    for (icaltimezone* zone : owned_) freeZone(zone);
}

std::vector<IcsZones::FileVtimezone> IcsZones::vtimezonesOf(icalcomponent* vcalendar) {
    std::vector<FileVtimezone> out;
    for (icalcomponent* z = icalcomponent_get_first_component(vcalendar, ICAL_VTIMEZONE_COMPONENT); z;
         z = icalcomponent_get_next_component(vcalendar, ICAL_VTIMEZONE_COMPONENT)) {
        icalproperty* tzid = icalcomponent_get_first_property(z, ICAL_TZID_PROPERTY);
        const char* name = tzid ? icalproperty_get_tzid(tzid) : nullptr;
        if (name && *name) out.push_back({name, z, offsetRulesText(z)});
    }
    return out;
}

void IcsZones::readFile(const std::vector<FileVtimezone>& vtimezones) {
    file_.clear();
    for (const FileVtimezone& z : vtimezones) file_.emplace(z.tzid, FileZone{&z});  // the first of a TZID counts
}

const icaltimezone* IcsZones::named(const char* tzid, std::int64_t& budget) {
    if (!tzid || !*tzid) return nullptr;
    const auto inFile = file_.find(std::string_view(tzid));
    if (inFile == file_.end()) return fromDatabase(tzid, budget);
    FileZone& z = inFile->second;
    if (!z.resolved) {
        z.zone = fromFile(z.vtimezone->vtimezone, z.vtimezone->rulesText, budget);
        if (!z.zone) z.zone = fromDatabase(tzid, budget);
        z.resolved = true;
    }
    return z.zone;
}

const icaltimezone* IcsZones::fromFile(icalcomponent* vtimezone, const std::string& rulesText,
                                       std::int64_t& budget) {
    std::string text = rulesText;
    if (const auto known = vtimezones_.find(text); known != vtimezones_.end()) return known->second;
    // One that does not fit now never will in this query: it is looked at
    // again, and left out again, in every file that holds it.
    const std::int64_t cost = zoneCost(vtimezone);
    if (cost < 0 || kFileZoneCost + cost > budget) return nullptr;
    if (cache_) {
        // Set up by an earlier query: charged as if set up now.
        if (const auto kept = cache_->zones_.find(text); kept != cache_->zones_.end()) {
            budget -= kFileZoneCost + cost;
            vtimezones_.emplace(std::move(text), kept->second);
            return kept->second;
        }
    }
    auto rules = offsetRules(vtimezone);
    if (!rules) return nullptr;
    budget -= kFileZoneCost + cost;
    icaltimezone* zone = icaltimezone_new();
    if (!zone) return nullptr;
    if (!icaltimezone_set_component(zone, rules.get())) {
        freeZone(zone);
        return nullptr;
    }
    rules.release();  // the zone's now
    expandOnce(zone);
    if (cache_ && cache_->zones_.size() < IcsZoneCache::kMaxCachedZones &&
        cache_->changes_ + cost <= IcsZoneCache::kMaxCachedZoneChanges) {
        cache_->zones_.emplace(text, zone);
        cache_->changes_ += cost;
    } else {
        owned_.push_back(zone);
    }
    vtimezones_.emplace(std::move(text), zone);
    return zone;
}

const icaltimezone* IcsZones::fromDatabase(const char* name, std::int64_t& budget) {
    if (const auto known = database_.find(std::string_view(name)); known != database_.end()) return known->second;
    // Past the budget a name is not looked up at all, nor remembered. libical
    // keeps the database zones it has read for the life of the process, but
    // each query is charged alike, so that no answer depends on earlier ones.
    if (!isZoneName(name) || budget < kDatabaseZoneCost) return nullptr;
    budget -= kDatabaseZoneCost;
    icaltimezone* zone = icaltimezone_get_builtin_timezone(name);
    if (zone && zone != icaltimezone_get_utc_timezone()) {
        const std::int64_t cost = zoneCost(icaltimezone_get_component(zone));
        if (cost >= 0 && cost <= budget) {
            budget -= cost;
            expandOnce(zone);
        } else {
            zone = nullptr;
        }
    }
    database_.emplace(name, zone);
    return zone;
}

std::optional<IcsTime> icsTime(icaltimetype value, icalproperty* prop, IcsBudget& budget) {
    if (icaltime_is_null_time(value) || !icaltime_is_valid_time(value) || value.year < 1 || value.year > 3000 ||
        value.month < 1 || value.month > 12 || value.day < 1 || value.day > icaltime_days_in_month(value.month, value.year))
        return std::nullopt;
    IcsTime time{value, nullptr};
    time.wall.zone = nullptr;
    if (value.is_date) return time;
    if (icaltime_is_utc(value)) {
        time.zone = icaltimezone_get_utc_timezone();
    } else if (icalparameter* tzid = prop ? icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) : nullptr) {
        time.zone = budget.zones->named(icalparameter_get_tzid(tzid), budget.zoneChanges);
    }
    return time;
}

std::optional<IcsTime> propertyTime(icalproperty* prop, IcsBudget& budget) {
    if (!prop) return std::nullopt;
    const icalvalue* value = icalproperty_get_value(prop);
    if (!value) return std::nullopt;
    const icalvalue_kind kind = icalvalue_isa(value);
    if (kind != ICAL_DATE_VALUE && kind != ICAL_DATETIME_VALUE) return std::nullopt;
    return icsTime(icalvalue_get_datetime(value), prop, budget);
}

std::int64_t instant(const IcsTime& time) {
    const std::int64_t wall = wallSeconds(time.wall);
    if (time.wall.is_date || !time.zone) return instantOfWall(wall, localOffset);
    if (time.zone == icaltimezone_get_utc_timezone()) return wall;
    return instantOfWall(wall, [zone = time.zone](std::int64_t utc) { return zoneOffset(zone, utc); });
}

int utcOffset(const IcsTime& time, std::int64_t instant) {
    if (time.wall.is_date || !time.zone) return localOffset(instant);
    if (time.zone == icaltimezone_get_utc_timezone()) return 0;
    return zoneOffset(time.zone, instant);
}

std::int64_t wallSeconds(const icaltimetype& wall) {
    const std::int64_t days = daysFromCivil(
        {wall.year, static_cast<unsigned>(wall.month), static_cast<unsigned>(wall.day)});
    if (wall.is_date) return days * kDay;
    return days * kDay + wall.hour * 3600 + wall.minute * 60 + wall.second;
}

icaltimetype wallFromSeconds(std::int64_t seconds, bool isDate) {
    const std::int64_t days = floorDiv(seconds, kDay);
    const std::int64_t secondOfDay = seconds - days * kDay;
    const CivilDay civil = civilFromDays(days);
    icaltimetype wall = icaltime_null_time();
    wall.year = static_cast<int>(civil.year);
    wall.month = static_cast<int>(civil.month);
    wall.day = static_cast<int>(civil.day);
    if (isDate) {
        wall.is_date = 1;
    } else {
        wall.hour = static_cast<int>(secondOfDay / 3600);
        wall.minute = static_cast<int>(secondOfDay / 60 % 60);
        wall.second = static_cast<int>(secondOfDay % 60);
    }
    return wall;
}

}  // namespace nh::sim
