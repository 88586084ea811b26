#include "platform/sim/calendar/ics_time.h"

#include "base/civil_days.h"
#include "platform/sim/calendar/ics_events.h"

#include <absl/time/civil_time.h>
#include <absl/time/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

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

// Fixed costs, in the budget's changes of offset: looking up a zone of the
// system's zoneinfo (a file's status, and reading it the first time in the
// process: 0.1 to 0.3 ms), setting up a zone of a file, and each rule of a
// zone (libical sets up a recurrence iterator with ICU calendars, about 65
// microseconds).
constexpr std::int64_t kSystemZoneCost = 40;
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

// Whether an offset is one that RFC 5545 can write: its hours run from 00 to
// 23. libical reads any digits (TZOFFSETTO:+9900 is 99 hours), and a zone of
// such offsets would put its times days away from what they say.
bool isWritableOffset(int seconds) { return seconds > -24 * 3600 && seconds < 24 * 3600; }

// The changes of offset that an observance (STANDARD or DAYLIGHT) expands to
// up to the last year libical expands, or -1 when one of its rules has a form
// that no zone needs and libical may spend hours on, or one of its offsets is
// outside RFC 5545's.
std::int64_t observanceCost(icalcomponent* observance) {
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_TZOFFSETFROM_PROPERTY); p;
         p = icalcomponent_get_next_property(observance, ICAL_TZOFFSETFROM_PROPERTY))
        if (!isWritableOffset(icalproperty_get_tzoffsetfrom(p))) return -1;
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_TZOFFSETTO_PROPERTY); p;
         p = icalcomponent_get_next_property(observance, ICAL_TZOFFSETTO_PROPERTY))
        if (!isWritableOffset(icalproperty_get_tzoffsetto(p))) return -1;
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

class UtcZone final : public IcsZone {
public:
    int offsetAt(std::int64_t) const override { return 0; }
    std::int64_t instantOf(std::int64_t wall) const override { return wall; }
};

// A zone of the system's zoneinfo, as abseil reads it: every change of
// offset the file holds, and its rule for the years after them.
class SystemZone final : public IcsZone {
public:
    explicit SystemZone(absl::TimeZone zone) : zone_(zone) {}
    int offsetAt(std::int64_t utc) const override { return zone_.At(absl::FromUnixSeconds(utc)).offset; }
    std::int64_t instantOf(std::int64_t wall) const override {
        // Both RFC 5545 and abseil's `pre` read a skipped time with the
        // offset from before the change, and a repeated one as the first.
        const absl::CivilSecond civil = absl::CivilSecond(1970, 1, 1, 0, 0, 0) + wall;
        return absl::ToUnixSeconds(zone_.At(civil).pre);
    }

private:
    absl::TimeZone zone_;
};

// The folder of the system's zone files, as abseil finds it.
std::filesystem::path zoneinfoFolder() {
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

}  // namespace

// A file's VTIMEZONE as libical sets it up and expands it.
class VtimezoneZone final : public IcsZone {
public:
    explicit VtimezoneZone(icaltimezone* zone) : zone_(zone) {}
    ~VtimezoneZone() override { freeZone(zone_); }
    VtimezoneZone(const VtimezoneZone&) = delete;
    VtimezoneZone& operator=(const VtimezoneZone&) = delete;

    int offsetAt(std::int64_t utc) const override { return zoneOffset(zone_, utc); }
    std::int64_t instantOf(std::int64_t wall) const override {
        return instantOfWall(wall, [this](std::int64_t utc) { return zoneOffset(zone_, utc); });
    }

private:
    icaltimezone* zone_;
};

const IcsZone& utcZone() {
    static const UtcZone utc;
    return utc;
}

const IcsZone* systemZone(std::string_view name) {
    // abseil keeps every zone it has loaded, and every name it was asked for,
    // for the life of the process; so are the zones here. Only the names of
    // zone files are asked for and kept, which are few, so what is kept
    // stays bounded whatever names the files give.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SystemZone>, std::less<>> zones;
    if (!isZoneName(name)) return nullptr;
    std::lock_guard lock(mutex);
    if (const auto known = zones.find(name); known != zones.end()) return known->second.get();
    std::error_code error;
    if (!std::filesystem::is_regular_file(zoneinfoFolder() / name, error)) return nullptr;
    absl::TimeZone loaded;
    std::unique_ptr<SystemZone> zone;  // none: a file that is no zone (zone.tab, say)
    if (absl::LoadTimeZone(absl::string_view(name.data(), name.size()), &loaded))
        zone = std::make_unique<SystemZone>(loaded);
    return zones.emplace(std::string(name), std::move(zone)).first->second.get();
}

IcsZoneCache::IcsZoneCache() = default;
IcsZoneCache::~IcsZoneCache() = default;

IcsZones::IcsZones(std::shared_ptr<IcsZoneCache> cache) : cache_(std::move(cache)) {}
IcsZones::~IcsZones() = default;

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

const IcsZone* IcsZones::named(const char* tzid, std::int64_t& budget) {
    if (!tzid || !*tzid) return nullptr;
    const auto inFile = file_.find(std::string_view(tzid));
    if (inFile == file_.end()) return fromSystem(tzid, budget);
    FileZone& z = inFile->second;
    if (!z.resolved) {
        z.zone = fromFile(z.vtimezone->vtimezone, z.vtimezone->rulesText, budget);
        if (!z.zone) z.zone = fromSystem(tzid, budget);
        z.resolved = true;
    }
    return z.zone;
}

const IcsZone* IcsZones::fromFile(icalcomponent* vtimezone, const std::string& rulesText, std::int64_t& budget) {
    std::string text = rulesText;
    if (const auto known = vtimezones_.find(text); known != vtimezones_.end()) return known->second;
    // One that does not fit now never will in this query: it is looked at
    // again, and left out again, in every file that holds it.
    const std::int64_t cost = zoneCost(vtimezone);
    if (cost < 0) return nullptr;
    if (kFileZoneCost + cost > budget) {
        budgetRanOut_ = true;
        return nullptr;
    }
    if (cache_) {
        // Set up by an earlier query: charged as if set up now.
        if (const auto kept = cache_->zones_.find(text); kept != cache_->zones_.end()) {
            budget -= kFileZoneCost + cost;
            vtimezones_.emplace(std::move(text), kept->second.get());
            return kept->second.get();
        }
    }
    auto rules = offsetRules(vtimezone);
    if (!rules) return nullptr;
    budget -= kFileZoneCost + cost;
    icaltimezone* set = icaltimezone_new();
    if (!set) return nullptr;
    auto zone = std::make_unique<VtimezoneZone>(set);  // frees `set` whatever comes
    if (!icaltimezone_set_component(set, rules.get())) return nullptr;
    rules.release();  // the zone's now
    expandOnce(set);
    const IcsZone* used = zone.get();
    if (cache_ && cache_->zones_.size() < IcsZoneCache::kMaxCachedZones &&
        cache_->changes_ + cost <= IcsZoneCache::kMaxCachedZoneChanges) {
        cache_->zones_.emplace(text, std::move(zone));
        cache_->changes_ += cost;
    } else {
        owned_.push_back(std::move(zone));
    }
    vtimezones_.emplace(std::move(text), used);
    return used;
}

const IcsZone* IcsZones::fromSystem(const char* name, std::int64_t& budget) {
    if (const auto known = system_.find(std::string_view(name)); known != system_.end()) return known->second;
    // Past the budget a name is not looked up at all, nor remembered. The
    // zones read stay for the life of the process, but each query is charged
    // alike, so that no answer depends on earlier ones.
    if (!isZoneName(name)) return nullptr;
    if (budget < kSystemZoneCost) {
        budgetRanOut_ = true;
        return nullptr;
    }
    budget -= kSystemZoneCost;
    const IcsZone* zone = systemZone(name);
    system_.emplace(name, zone);
    return zone;
}

std::optional<IcsTime> icsTime(icaltimetype value, icalproperty* prop, IcsBudget& budget, int lastYear) {
    if (!isWallTime(value, lastYear)) return std::nullopt;
    IcsTime time{value, nullptr};
    time.wall.zone = nullptr;
    if (value.is_date) return time;
    if (icaltime_is_utc(value)) {
        time.zone = &utcZone();
    } else if (icalparameter* tzid = prop ? icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) : nullptr) {
        time.zone = budget.zones->named(icalparameter_get_tzid(tzid), budget.zoneChanges);
    }
    return time;
}

std::optional<IcsTime> propertyTime(icalproperty* prop, IcsBudget& budget, int lastYear) {
    if (!prop) return std::nullopt;
    const icalvalue* value = icalproperty_get_value(prop);
    if (!value) return std::nullopt;
    const icalvalue_kind kind = icalvalue_isa(value);
    if (kind != ICAL_DATE_VALUE && kind != ICAL_DATETIME_VALUE) return std::nullopt;
    return icsTime(icalvalue_get_datetime(value), prop, budget, lastYear);
}

std::int64_t instant(const IcsTime& time) {
    const std::int64_t wall = wallSeconds(time.wall);
    if (time.wall.is_date || !time.zone) return instantOfWall(wall, localOffset);
    return time.zone->instantOf(wall);
}

int utcOffset(const IcsTime& time, std::int64_t instant) {
    if (time.wall.is_date || !time.zone) return localOffset(instant);
    return time.zone->offsetAt(instant);
}

bool isWallTime(const icaltimetype& t, int lastYear) {
    // libical's own check refuses the years after 3000.
    if (icaltime_is_null_time(t) || t.year < 1 || t.year > lastYear || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60);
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
