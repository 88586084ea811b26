#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <optional>

namespace nh::sim {

// A DATE or DATE-TIME of an iCalendar file: the wall-clock value as written
// and the zone it is in.
struct IcsTime {
    icaltimetype wall;                   // wall.is_date for a DATE
    const icaltimezone* zone = nullptr;  // none: a DATE or a floating time (local)
};

// The zone a TZID names in `component`'s file: one of its VTIMEZONEs, else
// the system's zone database. None for a name it does not know, and for names
// that are no zone names (an absolute path, "..").
const icaltimezone* zoneNamed(icalcomponent* component, const char* tzid);

// Removes from `vcalendar` each VTIMEZONE whose rules libical would take too
// long to expand, and, once they have used up `budget` (an estimate of the
// changes of offset the zones of a query may expand to, about three
// microseconds each), every further one that has rules; a TZID naming a
// removed zone then resolves through the system's zone database. A rule is
// affordable when it is yearly, falls on at most a few days a year and
// names no hours, minutes or seconds (a rule by the second would expand for
// hours): the form every real VTIMEZONE has.
void dropCostlyZones(icalcomponent* vcalendar, std::int64_t& budget);

// `value`, a time of the property `prop` of `component`, with its TZID
// resolved; a TZID that names no zone leaves the time floating. None when
// `value` is no valid time in the years 1 to 3000.
std::optional<IcsTime> icsTime(icaltimetype value, icalproperty* prop, icalcomponent* component);

// The time of a DATE or DATE-TIME property (DTSTART, DTEND, RECURRENCE-ID,
// EXDATE), or none.
std::optional<IcsTime> propertyTime(icalproperty* prop, icalcomponent* component);

// The instant of a time, in seconds since the epoch: a zoned time in its
// zone, a floating time and a DATE (at its midnight) in the local zone (TZ).
std::int64_t instant(const IcsTime& time);

// Wall-clock times as seconds, read as if they were UTC, and back: for
// differences and shifts of wall-clock times whatever their zone.
std::int64_t wallSeconds(const icaltimetype& wall);
icaltimetype wallFromSeconds(std::int64_t seconds, bool isDate);

}  // namespace nh::sim
