#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {

// The seconds of one day of the wall clock (no leap seconds).
constexpr std::int64_t kDay = 86400;

// Frees a libical component owned by a std::unique_ptr.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// A time zone that the times of a file are read in: UTC, a file's VTIMEZONE
// as libical expands it, or a zone of the system's zoneinfo.
class IcsZone {
public:
    virtual ~IcsZone() = default;
    // The offset from UTC, in seconds, that the zone has at the instant
    // `utc` (seconds since the epoch). An instant has exactly one.
    virtual int offsetAt(std::int64_t utc) const = 0;
    // The instant of the wall-clock time `wall` (wallSeconds) in the zone, as
    // RFC 5545 reads it: a time that the clocks skip (in the gap when they go
    // forward) with the offset from before the change, one that they pass
    // twice (when they go back) the first of the two.
    virtual std::int64_t instantOf(std::int64_t wall) const = 0;
};

// UTC.
const IcsZone& utcZone();

// The zone of the system's zoneinfo (the folder TZDIR names, else
// /usr/share/zoneinfo) of the name `name`, read by abseil's time zone
// library as the system's C library reads it: its changes of offset as the
// file gives them, and after the last its rule for every later year. None
// when `name` is no zone name (an absolute path, "..") or no zone file of
// that folder holds it. Each zone is read once for the life of the process;
// any thread may ask.
const IcsZone* systemZone(std::string_view name);

// A DATE or DATE-TIME of an iCalendar file: the wall-clock value as written
// and the zone it is in.
struct IcsTime {
    icaltimetype wall;              // wall.is_date for a DATE
    const IcsZone* zone = nullptr;  // none: a DATE or a floating time (local)
};

struct IcsBudget;

// VTIMEZONEs that libical has set up and expanded, by the text of their
// rules, kept from one query to the next: setting one up and expanding it
// takes most of a query of a week. Each query still charges its budget for
// a zone the first time it uses it, as if it were set up then, so no answer
// depends on earlier queries (a zone's offsets are the same whoever expanded
// it: it is expanded once, as far as it will ever be asked). At most
// kMaxCachedZones zones of at most kMaxCachedZoneChanges changes of offset in
// all (about 40 bytes each) are kept; a query sets up and frees the others.
class VtimezoneZone;  // ics_time.cpp

class IcsZoneCache {
public:
    static constexpr std::size_t kMaxCachedZones = 64;
    static constexpr std::int64_t kMaxCachedZoneChanges = 50000;
    IcsZoneCache();
    ~IcsZoneCache();
    IcsZoneCache(const IcsZoneCache&) = delete;
    IcsZoneCache& operator=(const IcsZoneCache&) = delete;

    std::size_t size() const { return zones_.size(); }

private:
    friend class IcsZones;
    std::map<std::string, std::unique_ptr<VtimezoneZone>, std::less<>> zones_;  // by the text of their rules
    std::int64_t changes_ = 0;  // what their costs counted
};

// The time zones of one query's files. libical expands a zone's rules into
// its changes of offset the first time a time in the zone is converted, from
// the zone's first year on, at 10 to 25 microseconds a change, and expands
// any VTIMEZONE, however costly its rules; and a vdir calendar holds one
// event per file, each file with its own copy of its zones. So each zone is
// charged to the query's budget (`IcsBudget::zoneChanges`) once, the first
// time a TZID names it: a VTIMEZONE by its rules, however many files hold the
// same, and a zone of the system's zoneinfo by its name (systemZone: read
// once, as a Mac reads its own zone data). A VTIMEZONE whose rules do not
// fit, have a form that libical would expand for hours, or an offset outside
// RFC 5545's (its hours run from 00 to 23) is passed over: its TZID names the
// system's zone of that name, if any. A zone past the budget is not used
// either, and says so (budgetRanOut).
class IcsZones {
public:
    // Zones are set up afresh, or taken from `cache` when given (and kept
    // there); the cache is used by one query at a time.
    explicit IcsZones(std::shared_ptr<IcsZoneCache> cache = nullptr);
    ~IcsZones();
    IcsZones(const IcsZones&) = delete;
    IcsZones& operator=(const IcsZones&) = delete;

    // A VTIMEZONE of a file, by the first TZID that names it, with the text
    // of its offset rules (what makes two copies one zone).
    struct FileVtimezone {
        std::string tzid;
        icalcomponent* vtimezone;
        std::string rulesText;
    };
    // The VTIMEZONEs of `vcalendar`, read once for any number of queries.
    static std::vector<FileVtimezone> vtimezonesOf(icalcomponent* vcalendar);

    // Makes a file's VTIMEZONEs (vtimezonesOf) the zones that TZIDs name,
    // until the next call; they and their file must live as long.
    void readFile(const std::vector<FileVtimezone>& vtimezones);
    // Forgets the zones of the last file read, before it is freed.
    void forgetFile() { file_.clear(); }

    // The zone that `tzid` names: the file's VTIMEZONE of that TZID, else a
    // zone of the system's zoneinfo, charging `budget` for a zone not yet
    // used in this query. None for a name that is neither, for names that
    // are no zone names (an absolute path, ".."), and for zones past the
    // budget.
    const IcsZone* named(const char* tzid, std::int64_t& budget);
    // Whether a zone was not used because the budget could not pay for it:
    // times were then read otherwise than written, and the answer is too
    // large (IcsBudget::passed).
    bool budgetRanOut() const { return budgetRanOut_; }

private:
    struct FileZone {
        const FileVtimezone* vtimezone;
        const IcsZone* zone = nullptr;
        bool resolved = false;
    };
    const IcsZone* fromFile(icalcomponent* vtimezone, const std::string& rulesText, std::int64_t& budget);
    const IcsZone* fromSystem(const char* name, std::int64_t& budget);

    std::map<std::string, FileZone, std::less<>> file_;                // by TZID
    std::map<std::string, const IcsZone*, std::less<>> vtimezones_;    // used, by the text of their rules
    std::vector<std::unique_ptr<VtimezoneZone>> owned_;                // set up here and not cached
    std::shared_ptr<IcsZoneCache> cache_;
    std::map<std::string, const IcsZone*, std::less<>> system_;  // by name; none: unknown or past the budget
    bool budgetRanOut_ = false;
};

// The last year of the times that events are read in (their DTSTART, DTEND,
// RECURRENCE-ID, RDATE and EXDATE); a reminder's dates may be later.
constexpr int kLastEventYear = 3000;
constexpr int kLastYear = 9999;  // the last that iCalendar writes

// `value`, a time of the property `prop`, with its TZID resolved through
// `budget.zones`; a TZID that names no zone leaves the time floating. None
// when `value` is no valid time in the years 1 to `lastYear`.
std::optional<IcsTime> icsTime(icaltimetype value, icalproperty* prop, IcsBudget& budget,
                               int lastYear = kLastEventYear);

// The time of a DATE or DATE-TIME property (DTSTART, DTEND, RECURRENCE-ID,
// EXDATE, DUE), or none.
std::optional<IcsTime> propertyTime(icalproperty* prop, IcsBudget& budget, int lastYear = kLastEventYear);

// The instant of a time, in seconds since the epoch: a zoned time in its
// zone, a floating time and a DATE (at its midnight) in the local zone (TZ).
// A wall-clock time that the zone skips (in the gap when clocks go forward)
// is read with the offset from before the change, and one that it passes
// twice (when clocks go back) is the first of the two: so 02:30 in Berlin is
// 01:30Z on 2026-03-29 and 00:30Z on 2026-10-25. The answer depends on the
// time alone, never on earlier conversions.
std::int64_t instant(const IcsTime& time);

// The offset from UTC, in seconds, that the zone of `time` (the local zone
// for a floating time or a DATE) has at `instant`.
int utcOffset(const IcsTime& time, std::int64_t instant);

// Whether `t` is a date or a date-time of the years 1 to `lastYear` that
// the calendar has (no 30 February, no hour 24; a second 60 is the leap
// second RFC 5545 allows).
bool isWallTime(const icaltimetype& t, int lastYear);

// Wall-clock times as seconds, read as if they were UTC, and back: for
// differences and shifts of wall-clock times whatever their zone.
std::int64_t wallSeconds(const icaltimetype& wall);
icaltimetype wallFromSeconds(std::int64_t seconds, bool isDate);

}  // namespace nh::sim
