#include "platform/sim/calendar/ics_events.h"

#include "base/ascii.h"
#include "base/civil_days.h"
#include "base/utf8.h"
#include "platform/sim/calendar/event.h"
#include "platform/sim/calendar/ics_parse.h"
#include "platform/sim/calendar/ics_time.h"
#include "platform/sim/calendar/rule_walk.h"
#include "platform/sim/calendar/written_rules.h"

#include <libical/ical.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace nh::sim {
namespace {

using Seconds = std::int64_t;
constexpr Seconds kMaxDurationDays = 36525;

icalproperty* first(icalcomponent* c, icalproperty_kind kind) { return icalcomponent_get_first_property(c, kind); }

// How long the occurrences of a VEVENT last, from its DTSTART.
struct Timing {
    IcsTime start;
    bool allDay = false;
    Seconds days = 0;     // nominal days on the wall clock, then
    Seconds seconds = 0;  // exact seconds
};

std::optional<Timing> timingOf(icalcomponent* vevent, IcsBudget& budget) {
    const auto start = propertyTime(first(vevent, ICAL_DTSTART_PROPERTY), budget);
    if (!start) return std::nullopt;
    Timing t{*start, start->wall.is_date != 0};
    if (const auto end = propertyTime(first(vevent, ICAL_DTEND_PROPERTY), budget)) {
        if (t.allDay && end->wall.is_date)
            t.days = (wallSeconds(end->wall) - wallSeconds(start->wall)) / kDay;
        else
            t.seconds = instant(*end) - instant(*start);
    } else if (icalproperty* p = first(vevent, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = icalproperty_get_duration(p);
        if (!d.is_neg) {
            t.days = std::min<Seconds>(Seconds{d.days} + Seconds{d.weeks} * 7, kMaxDurationDays);
            t.seconds = Seconds{d.hours} * 3600 + Seconds{d.minutes} * 60 + Seconds{d.seconds};
        }
    } else if (t.allDay) {
        t.days = 1;
    }
    t.days = std::clamp<Seconds>(t.days, 0, kMaxDurationDays);
    t.seconds = std::clamp<Seconds>(t.seconds, 0, kMaxDurationDays * kDay);
    return t;
}

struct Interval {
    Seconds start;
    Seconds end;
};

// The interval of an occurrence that starts at `start` (the instant `s`) and
// lasts as `t` says; an end before the start is the start.
Interval intervalAt(const Timing& t, const IcsTime& start, Seconds s) {
    Seconds e = s;
    if (t.days) {
        IcsTime end = start;
        end.wall = wallFromSeconds(wallSeconds(start.wall) + t.days * kDay, start.wall.is_date);
        e = instant(end);
    }
    return {s, std::max(s, e + t.seconds)};
}

Interval intervalAt(const Timing& t, const IcsTime& start) { return intervalAt(t, start, instant(start)); }

icaltimetype dateOf(icaltimetype wall) {
    wall.is_date = 1;
    wall.hour = wall.minute = wall.second = 0;
    return wall;
}

// Occurrences are matched (EXDATE, RECURRENCE-ID) by their original start:
// the date of an all-day event, the instant of any other.
// `at`: the instant of `t`, when it is known already.
Seconds keyOf(const IcsTime& t, bool allDay, Seconds at) { return allDay ? wallSeconds(dateOf(t.wall)) : at; }
Seconds keyOf(const IcsTime& t, bool allDay) { return keyOf(t, allDay, allDay ? 0 : instant(t)); }

struct Original {
    IcsTime start;
    Seconds at;  // the instant of `start`
    Seconds key;
    std::optional<Seconds> periodEnd;  // an RDATE period's own end
};

struct Override {
    icalcomponent* vevent;
    Timing timing;
    Seconds key;
    // Wall-clock seconds from its RECURRENCE-ID to its DTSTART, on the
    // RECURRENCE-ID's clock.
    Seconds shift;
    std::shared_ptr<const SimEventFields> fields;
};

// Beyond every instant a calendar can name, either way.
constexpr Seconds kUnbounded = Seconds{1} << 50;
// More than any instant is from its wall-clock time (offsets reach 26
// hours), and than a length changes with the clocks or the zones of its ends.
constexpr Seconds kHullMargin = 3 * kDay;

// The wall-clock time of a time that icsTime reads (as if in UTC), or none
// when icsTime gives none for it.
std::optional<Seconds> readableWall(icaltimetype t) {
    if (!isWallTime(t, kLastEventYear)) return std::nullopt;
    return wallSeconds(t);
}

// The DATE or DATE-TIME of a property as written, when icsTime reads it.
std::optional<icaltimetype> propertyValue(icalproperty* prop) {
    if (!prop) return std::nullopt;
    const icalvalue* value = icalproperty_get_value(prop);
    if (!value) return std::nullopt;
    const icalvalue_kind kind = icalvalue_isa(value);
    if (kind != ICAL_DATE_VALUE && kind != ICAL_DATETIME_VALUE) return std::nullopt;
    const icaltimetype t = icalvalue_get_datetime(value);
    if (!readableWall(t)) return std::nullopt;
    return t;
}

std::optional<Seconds> propertyWall(icalproperty* prop) {
    const auto t = propertyValue(prop);
    return t ? std::optional<Seconds>(wallSeconds(*t)) : std::nullopt;
}

// The rules of each VEVENT that has any, as written (WrittenRule).
using RulesByEvent = std::unordered_map<const icalcomponent*, std::vector<WrittenRule>>;

// The instants that a series' occurrences can touch, wider than they are:
// read from the wall-clock times as written, whatever their zones, with a
// margin, so that a series outside a range is known to have nothing in it
// without following its rules or looking up its zones.
struct Hull {
    Seconds firstStart = kUnbounded, lastStart = -kUnbounded;  // of any occurrence, before shifts
    Seconds longest = 0, earlier = 0, later = 0;               // length; shifts of overridden occurrences
    // Rules with COUNT whose last occurrence is not known until a walk
    // reaches it: the series reaches any time after its start until then.
    std::vector<WrittenRule*> learnable{};

    void start(Seconds s) {
        firstStart = std::min(firstStart, s);
        lastStart = std::max(lastStart, s);
    }
    void length(Seconds l) { longest = std::max(longest, std::clamp<Seconds>(l, 0, 2 * kMaxDurationDays * kDay)); }

    // What one VEVENT adds: its DTSTART and length, the starts its rules (as
    // written) and RDATEs can give, and, for an overridden occurrence, how
    // far it moved. The last occurrence of a plain rule with COUNT is worked
    // out here, once.
    void add(icalcomponent* vevent, std::vector<WrittenRule>* rules) {
        const auto dtstartTime = propertyValue(first(vevent, ICAL_DTSTART_PROPERTY));
        if (!dtstartTime) return;
        const std::optional<Seconds> dtstart = wallSeconds(*dtstartTime);
        start(*dtstart);
        if (const auto end = propertyWall(first(vevent, ICAL_DTEND_PROPERTY))) {
            length(*end - *dtstart);
        } else if (icalproperty* p = first(vevent, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype d = icalproperty_get_duration(p);
            if (!d.is_neg)
                length(std::min<Seconds>(Seconds{d.days} + Seconds{d.weeks} * 7, kMaxDurationDays) * kDay +
                       std::min<Seconds>(Seconds{d.hours} * 3600 + Seconds{d.minutes} * 60 + Seconds{d.seconds},
                                         kMaxDurationDays * kDay));
        } else {
            length(kDay);  // an all-day event's day; more than any other needs
        }
        std::vector<WrittenRule> none;
        for (WrittenRule& rule : rules ? *rules : none) {
            rule.endOfCount(*dtstartTime);
            if (rule.refused()) {
                start(kUnbounded);  // followed nowhere: every range after DTSTART says so
            } else if (rule.until()) {
                const auto until = readableWall(*rule.until());
                start(until ? *until + kDay : kUnbounded);
            } else if (rule.lastStart()) {
                start(*rule.lastStart());
            } else if (rule.count() > 0) {
                learnable.push_back(&rule);
            } else {
                start(kUnbounded);
            }
        }
        for (icalproperty* p = first(vevent, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(vevent, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            if (const auto s = readableWall(rdate.period.start)) {
                start(*s);
                if (const auto e = readableWall(rdate.period.end))
                    length(*e - *s);
                else if (!icaldurationtype_is_null_duration(rdate.period.duration))
                    length(icaldurationtype_as_int(rdate.period.duration));
            } else if (const auto t = readableWall(rdate.time)) {
                start(*t);
            }
        }
        if (const auto rid = propertyWall(first(vevent, ICAL_RECURRENCEID_PROPERTY))) {
            earlier = std::max(earlier, *rid - *dtstart);
            later = std::max(later, *dtstart - *rid);
        }
    }
};

}  // namespace

// A UID's events: the event itself and its overridden occurrences.
struct IcsGroup {
    icalcomponent* master = nullptr;
    std::vector<icalcomponent*> overrides;
    std::string uid;  // as UTF-8; empty: the event has none and is known by `index`
    int index = 0;    // the first VEVENT's place in the file, from 1
    // The instants its occurrences may touch lie in [earliest, latest], as
    // written: `latest` is unbounded while a rule's last occurrence is to be
    // learned (`learnable`).
    Seconds earliest = kUnbounded, latest = -kUnbounded;
    std::vector<WrittenRule*> learnable{};
    Seconds lastKnownStart = -kUnbounded;  // of the occurrences but those of `learnable`
    Seconds reachAfterStart = 0;           // how far after its start an occurrence may reach

    // The latest instant its occurrences may touch, with the ends that walks
    // of its rules have learned.
    Seconds latestKnown() const {
        if (learnable.empty()) return latest;
        Seconds last = lastKnownStart;
        for (const WrittenRule* rule : learnable) {
            if (!rule->lastStart()) return kUnbounded;
            last = std::max(last, *rule->lastStart());
        }
        return std::min(kUnbounded, last + reachAfterStart);
    }
};

struct IcsCalendar {
    icalcomponent* vcalendar;
    std::vector<IcsGroup> groups;  // in the order their events are read
    std::vector<IcsZones::FileVtimezone> vtimezones;
};

struct ParsedIcs::Contents {
    std::unique_ptr<icalcomponent, ComponentFree> root;
    std::vector<IcsCalendar> calendars;
    RulesByEvent rules;
    Seconds earliest = kUnbounded, latest = -kUnbounded;
};

namespace {

// The events of a VCALENDAR gathered by UID, in the order the first of each
// comes, with their hulls; `index` counts the file's VEVENTs. Their rules
// as `written` go into `rules`; `texts`: whether the text's VEVENTs are
// libical's.
std::vector<IcsGroup> groupsOf(icalcomponent* vcalendar, int& index, const WrittenRules& written, bool texts,
                               RulesByEvent& rules) {
    std::vector<IcsGroup> groups;
    std::map<std::string, std::size_t, std::less<>> byUid;
    for (icalcomponent* e = icalcomponent_get_first_component(vcalendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(vcalendar, ICAL_VEVENT_COMPONENT)) {
        ++index;
        if (auto eventRules = written.rulesOf(index, e, texts); !eventRules.empty())
            rules.emplace(e, std::move(eventRules));
        icalproperty* uidProperty = first(e, ICAL_UID_PROPERTY);
        const char* uid = uidProperty ? icalproperty_get_uid(uidProperty) : nullptr;
        if (!uid || !*uid) {
            groups.push_back({e, {}, {}, index});
            continue;
        }
        auto it = byUid.find(std::string_view(uid));
        if (it == byUid.end()) {
            it = byUid.emplace(uid, groups.size()).first;
            groups.push_back({nullptr, {}, utf8WithReplacement(uid), index});
        }
        const std::size_t g = it->second;
        if (first(e, ICAL_RECURRENCEID_PROPERTY))
            groups[g].overrides.push_back(e);
        else if (!groups[g].master)
            groups[g].master = e;
        else  // a second event with the same UID stands alone
            groups.push_back({e, {}, groups[g].uid, groups[g].index});
    }
    auto rulesOf = [&](icalcomponent* e) {
        const auto found = rules.find(e);
        return found == rules.end() ? nullptr : &found->second;
    };
    for (IcsGroup& g : groups) {
        Hull hull;
        if (g.master) hull.add(g.master, rulesOf(g.master));
        for (icalcomponent* o : g.overrides) hull.add(o, rulesOf(o));
        if (hull.firstStart > hull.lastStart) continue;  // nothing with a start: no events
        g.earliest = hull.firstStart - hull.earlier - kHullMargin;
        g.reachAfterStart = hull.later + hull.longest + kHullMargin;
        g.lastKnownStart = hull.lastStart;
        g.learnable = std::move(hull.learnable);
        g.latest = g.learnable.empty() ? std::min(kUnbounded, hull.lastStart + g.reachAfterStart) : kUnbounded;
    }
    return groups;
}

// Bytes that an event's record takes at least: its texts, which are written
// whole (escaping only lengthens them), and its two dates. Participants'
// addresses are left out: they are written decoded, which can shorten them.
std::size_t recordTextBytes(const SimEventFields& f) {
    auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
    std::size_t n = 2 * 20 + f.identifier.size() + size(f.externalIdentifier) + size(f.title) +
                    size(f.location) + size(f.url) + size(f.notes);
    if (f.calendar) n += f.calendar->identifier().size();
    if (f.organizer) n += f.organizer->name().value_or(std::string_view()).size();
    for (const SimParticipant& a : f.attendees) n += a.name().value_or(std::string_view()).size();
    return n;
}

// Overridden occurrences of a series: single ones replace theirs;
// THISANDFUTURE ones (`ranges`, by key) shift and change theirs and every
// later one.
struct Overrides {
    std::vector<Override> singles, ranges;
};

// The EXDATEs of a series: by key, and by date for the dates that exclude
// every occurrence on that day of a series of date-times.
struct Exclusions {
    std::set<Seconds> keys, dates;

    bool excludes(const IcsTime& start, Seconds key) const {
        return keys.count(key) || (!dates.empty() && dates.count(wallSeconds(dateOf(start.wall))));
    }
};

// The wall-clock time, in the zone of `clock`, of the instant `at`.
Seconds wallOn(const IcsTime& clock, Seconds at) { return at + utcOffset(clock, at); }

class FileReader {
public:
    FileReader(const IcsOwner& source, Date from, Date to, IcsBudget& budget, RulesByEvent& rules,
               std::vector<std::unique_ptr<const Event>>& out)
        : source_(source), from_(from), to_(to), budget_(budget), rules_(rules), out_(out) {
        using namespace std::chrono;
        fromSeconds_ = floor<seconds>(from).time_since_epoch().count();
        toSeconds_ = ceil<seconds>(to).time_since_epoch().count();
    }

    void readCalendar(const IcsCalendar& calendar);

private:
    // The occurrences of one series in the range, emitted: its original
    // starts (DTSTART, its rules' and RDATEs'), less the excluded, as their
    // overrides change them.
    void readSeries(icalcomponent* master, const std::vector<icalcomponent*>& overrides,
                    const std::string& identifier);
    Overrides overridesOf(const std::vector<icalcomponent*>& events, bool allDay);
    SeriesWindow windowOf(const Timing& timing, const Overrides& overrides) const;
    std::vector<Original> originalsOf(icalcomponent* master, const Timing& timing, SeriesWindow window);
    Exclusions exclusionsOf(icalcomponent* master, bool allDay);
    void emitSeries(icalcomponent* master, const Timing& timing, const std::vector<Original>& originals,
                    Overrides& overrides, const Exclusions& excluded, const std::string& identifier);

    std::shared_ptr<const SimEventFields> fields(icalcomponent* vevent, const std::string& identifier, bool allDay) {
        return icsEventFields(vevent, identifier, source_.calendar, allDay, source_.me);
    }
    void emit(Interval interval, std::shared_ptr<const SimEventFields>& fields, icalcomponent* vevent,
              const std::string& identifier, bool allDay);

    const IcsOwner& source_;
    Date from_, to_;
    Seconds fromSeconds_, toSeconds_;
    IcsBudget& budget_;
    RulesByEvent& rules_;
    std::vector<std::unique_ptr<const Event>>& out_;
};

void FileReader::readCalendar(const IcsCalendar& calendar) {
    budget_.zones->readFile(calendar.vtimezones);
    const std::string calendarId(source_.calendar->identifier());
    std::string identifier;
    for (const IcsGroup& g : calendar.groups) {
        // A series none of whose occurrences can reach the range is not read.
        if (g.earliest >= toSeconds_ || g.latest < fromSeconds_) continue;
        if (g.latestKnown() < fromSeconds_) {
            // Known to have ended by what walks of its rules learned: charged
            // as if walked again, once a request.
            for (WrittenRule* rule : g.learnable) chargeLearnedEnd(*rule, budget_);
            continue;
        }
        identifier = calendarId + ":";
        if (g.uid.empty())
            identifier += utf8WithReplacement(source_.fileName) + "#" + std::to_string(g.index);
        else
            identifier += g.uid;
        if (g.master) {
            readSeries(g.master, g.overrides, identifier);
        } else {
            // Overridden occurrences whose event is not in the file stand alone.
            for (icalcomponent* o : g.overrides) readSeries(o, {}, identifier);
        }
    }
}

void FileReader::emit(Interval interval, std::shared_ptr<const SimEventFields>& shared, icalcomponent* vevent,
                      const std::string& identifier, bool allDay) {
    // EventKit from macOS 13 on ends an all-day event at 23:59:59 on its last
    // day; overlap is decided with the end it reports.
    if (allDay && source_.allDayEndsAtLastSecond && interval.end > interval.start) --interval.end;
    const Date start{std::chrono::seconds(interval.start)};
    const Date end{std::chrono::seconds(interval.end)};
    // An event of no length is in the range when it starts in it.
    const bool overlaps = start < to_ && (end > from_ || (end == start && start >= from_));
    if (!overlaps) return;
    // A query gives at most 100,000 events, plain ones and occurrences alike
    // (`out_` collects the whole query's): those read later are left out, so
    // that no set of files, however many events they hold, fills the memory.
    constexpr std::size_t kMaxEventsPerQuery = 100000;
    if (out_.size() >= kMaxEventsPerQuery || budget_.recordsPassed) return;
    if (!shared) shared = fields(vevent, identifier, allDay);
    // The records are counted as they are gathered, so that a search whose
    // records are too large to answer stops at the bound, not after holding
    // every event of every file.
    budget_.recordBytes -= static_cast<std::int64_t>(recordTextBytes(*shared));
    if (budget_.recordBytes < 0) {
        budget_.recordsPassed = true;
        budget_.periods = budget_.steps = 0;
    }
    out_.push_back(std::make_unique<SimEvent>(shared, start, end));
}

void FileReader::readSeries(icalcomponent* master, const std::vector<icalcomponent*>& overrideEvents,
                            const std::string& identifier) {
    const auto timing = timingOf(master, budget_);
    if (!timing) return;
    Overrides overrides = overridesOf(overrideEvents, timing->allDay);
    const SeriesWindow window = windowOf(*timing, overrides);
    const std::vector<Original> originals = originalsOf(master, *timing, window);
    const Exclusions excluded = exclusionsOf(master, timing->allDay);
    emitSeries(master, *timing, originals, overrides, excluded, identifier);
}

Overrides FileReader::overridesOf(const std::vector<icalcomponent*>& events, bool allDay) {
    Overrides out;
    for (icalcomponent* o : events) {
        icalproperty* rid = first(o, ICAL_RECURRENCEID_PROPERTY);
        const auto ridTime = propertyTime(rid, budget_);
        const auto overrideTiming = timingOf(o, budget_);
        if (!ridTime || !overrideTiming) continue;
        // How far it moved, on the clock of its RECURRENCE-ID, whatever zone
        // its DTSTART is written in.
        const IcsTime& moved = overrideTiming->start;
        const bool sameClock = moved.zone == ridTime->zone || moved.wall.is_date || ridTime->wall.is_date;
        const Seconds movedWall = sameClock ? wallSeconds(moved.wall) : wallOn(*ridTime, instant(moved));
        Override ov{o, *overrideTiming, keyOf(*ridTime, allDay), movedWall - wallSeconds(ridTime->wall), nullptr};
        icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
        if (range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE)
            out.ranges.push_back(std::move(ov));
        else
            out.singles.push_back(std::move(ov));
    }
    std::stable_sort(out.ranges.begin(), out.ranges.end(),
                     [](const Override& a, const Override& b) { return a.key < b.key; });
    return out;
}

SeriesWindow FileReader::windowOf(const Timing& timing, const Overrides& overrides) const {
    // Original starts are looked for in a window wide enough for every
    // occurrence that may reach into the range once it lasts and is shifted.
    auto length = [](const Timing& t) {
        const Interval i = intervalAt(t, t.start);
        return i.end - i.start;
    };
    Seconds reach = length(timing), back = 0;
    for (const Override& r : overrides.ranges) {
        reach = std::max(reach, length(r.timing) + std::max<Seconds>(0, r.shift));
        back = std::max(back, -r.shift);
    }
    // A day more before it: lengths change with the clocks, and a rule's
    // first step lands on the wall clock, within a day of the instant.
    return {fromSeconds_ - reach - kDay, toSeconds_ + back};
}

std::vector<Original> FileReader::originalsOf(icalcomponent* master, const Timing& timing, SeriesWindow window) {
    // Original starts with their instants (each converted once: a zone's
    // offsets are the costliest step of an occurrence); one given twice is
    // dropped when they are emitted.
    std::vector<Original> originals;
    auto add = [&](const IcsTime& t, Seconds at, std::optional<Seconds> periodEnd = std::nullopt) {
        originals.push_back({t, at, keyOf(t, timing.allDay, at), periodEnd});
    };
    const Seconds dtstartAt = instant(timing.start);
    add(timing.start, dtstartAt);
    if (const auto rules = rules_.find(master); rules != rules_.end()) {
        for (WrittenRule& rule : rules->second)
            followRule(rule, timing.start, dtstartAt, window, budget_, [&](const IcsTime& t, Seconds at) { add(t, at); });
    }
    for (icalproperty* p = first(master, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        if (!icaltime_is_null_time(rdate.period.start)) {
            const auto start = icsTime(rdate.period.start, p, budget_);
            if (!start) continue;
            const Seconds at = instant(*start);
            Seconds end = at;
            if (const auto periodEnd = icsTime(rdate.period.end, p, budget_))
                end = instant(*periodEnd);
            else if (!icaldurationtype_is_null_duration(rdate.period.duration))
                end += std::max(0, icaldurationtype_as_int(rdate.period.duration));
            add(*start, at, end);
        } else if (const auto t = icsTime(rdate.time, p, budget_)) {
            add(*t, instant(*t));
        }
    }
    return originals;
}

Exclusions FileReader::exclusionsOf(icalcomponent* master, bool allDay) {
    Exclusions out;
    for (icalproperty* p = first(master, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        const auto t = propertyTime(p, budget_);
        if (!t) continue;
        if (t->wall.is_date && !allDay)
            out.dates.insert(wallSeconds(t->wall));
        else
            out.keys.insert(keyOf(*t, allDay));
    }
    return out;
}

void FileReader::emitSeries(icalcomponent* master, const Timing& timing, const std::vector<Original>& originals,
                            Overrides& overrides, const Exclusions& excluded, const std::string& identifier) {
    std::set<Seconds> singleKeys;
    for (const Override& s : overrides.singles) singleKeys.insert(s.key);

    // Each original start once: the first given (DTSTART, then the rules'
    // and RDATEs' in order).
    std::vector<std::pair<Seconds, std::size_t>> byKey(originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) byKey[i] = {originals[i].key, i};
    std::sort(byKey.begin(), byKey.end());
    std::vector<bool> repeated(originals.size());
    for (std::size_t i = 1; i < byKey.size(); ++i)
        if (byKey[i].first == byKey[i - 1].first) repeated[byKey[i].second] = true;

    const bool allDay = timing.allDay;
    std::shared_ptr<const SimEventFields> masterFields;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        const Original& o = originals[i];
        if (repeated[i] || excluded.excludes(o.start, o.key) || singleKeys.count(o.key)) continue;
        auto r = std::upper_bound(overrides.ranges.begin(), overrides.ranges.end(), o.key,
                                  [](Seconds key, const Override& ov) { return key < ov.key; });
        if (r != overrides.ranges.begin()) {
            // Moved as the override moved its own, on its own clock (an RDATE
            // in UTC stays in UTC), with the override's length and fields.
            Override& range = *std::prev(r);
            const bool ownClock = (o.start.wall.is_date != 0) == range.timing.allDay;
            IcsTime shifted{wallFromSeconds(wallSeconds(o.start.wall) + range.shift, range.timing.allDay),
                            ownClock ? o.start.zone : range.timing.start.zone};
            emit(intervalAt(range.timing, shifted), range.fields, range.vevent, identifier, range.timing.allDay);
        } else if (o.periodEnd) {
            emit({o.at, std::max(o.at, *o.periodEnd)}, masterFields, master, identifier, allDay);
        } else {
            emit(intervalAt(timing, o.start, o.at), masterFields, master, identifier, allDay);
        }
    }
    for (Override& s : overrides.singles) {
        if (excluded.keys.count(s.key)) continue;
        emit(intervalAt(s.timing, s.timing.start), s.fields, s.vevent, identifier, s.timing.allDay);
    }
}

}  // namespace

void makeIcalErrorsNonFatal() {
    static const bool done = [] {
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)done;
}

namespace {

std::uint64_t nextBudgetSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

IcsBudget::IcsBudget(std::shared_ptr<IcsZoneCache> zoneCache)
    : zones(std::make_unique<IcsZones>(std::move(zoneCache))), serial(nextBudgetSerial()) {
    makeIcalErrorsNonFatal();
}

IcsBudget::~IcsBudget() = default;

bool IcsBudget::passed() const { return recordsPassed || occurrencesLeftOut || zones->budgetRanOut(); }

namespace {

// What libical's tree of a text of `textBytes` takes, estimated: its texts,
// and for each property and parameter, and each component, their structures
// and allocations (measured with mallinfo2: 16 KiB for a file of one event
// with seven participants and a time zone, 782 bytes of text, estimated at
// 18 KiB; 20.6 MB for a busy calendar's export of 2.4 MB, estimated at 28).
std::size_t parsedTreeBytes(icalcomponent* root, std::size_t textBytes) {
    constexpr std::size_t kPropertyBytes = 224, kComponentBytes = 2048;
    std::size_t bytes = textBytes;
    std::vector<icalcomponent*> todo;
    if (root) todo.push_back(root);
    while (!todo.empty()) {
        icalcomponent* c = todo.back();
        todo.pop_back();
        bytes += kComponentBytes;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            bytes += kPropertyBytes;
            for (icalparameter* q = icalproperty_get_first_parameter(p, ICAL_ANY_PARAMETER); q;
                 q = icalproperty_get_next_parameter(p, ICAL_ANY_PARAMETER))
                bytes += kPropertyBytes;
        }
        for (icalcomponent* s = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); s;
             s = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            todo.push_back(s);
    }
    return bytes;
}

}  // namespace

ParsedIcs::ParsedIcs(std::unique_ptr<Contents> contents, std::size_t memoryBytes)
    : contents_(std::move(contents)), memoryBytes_(memoryBytes) {}

ParsedIcs::~ParsedIcs() = default;

std::shared_ptr<ParsedIcs> ParsedIcs::parse(std::string_view text) {
    auto contents = std::make_unique<Contents>();
    contents->root = parseIcsText(text).root;
    icalcomponent* root = contents->root.get();
    std::vector<icalcomponent*> vcalendars;
    if (root && icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        vcalendars.push_back(root);
    } else if (root && icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            vcalendars.push_back(c);
    }
    // The rules as the text writes them; libical's VEVENTs are the text's
    // when there are as many.
    const WrittenRules written = WrittenRules::of(text);
    int vevents = 0;
    for (icalcomponent* c : vcalendars)
        vevents += icalcomponent_count_components(c, ICAL_VEVENT_COMPONENT);
    const bool texts = vevents == written.vevents();
    int index = 0;
    std::size_t zoneTextBytes = 0;
    for (icalcomponent* c : vcalendars) {
        IcsCalendar calendar{c, groupsOf(c, index, written, texts, contents->rules), IcsZones::vtimezonesOf(c)};
        for (const auto& z : calendar.vtimezones) zoneTextBytes += z.tzid.size() + z.rulesText.size();
        for (const IcsGroup& g : calendar.groups) {
            contents->earliest = std::min(contents->earliest, g.earliest);
            contents->latest = std::max(contents->latest, g.latest);
        }
        contents->calendars.push_back(std::move(calendar));
    }
    std::size_t rulesBytes = 0;
    for (const auto& [event, rules] : contents->rules) {
        rulesBytes += 64 + rules.capacity() * sizeof(WrittenRule);  // the map's node, and the rules
        for (const WrittenRule& rule : rules) rulesBytes += rule.heapBytes();
    }
    const std::size_t memory = sizeof(Contents) + parsedTreeBytes(root, text.size()) + zoneTextBytes + rulesBytes;
    return std::shared_ptr<ParsedIcs>(new ParsedIcs(std::move(contents), memory));
}

ParsedIcs::Span ParsedIcs::span() const { return {contents_->earliest, contents_->latest}; }

bool ParsedIcs::Span::mayHaveEventsIn(Date from, Date to) const {
    using namespace std::chrono;
    const Seconds fromSeconds = floor<seconds>(from).time_since_epoch().count();
    const Seconds toSeconds = ceil<seconds>(to).time_since_epoch().count();
    return earliest < toSeconds && latest >= fromSeconds;
}

void appendIcsEvents(ParsedIcs& file, const IcsOwner& owner, Date from, Date to, IcsBudget& budget,
                     std::vector<std::unique_ptr<const Event>>& out) {
    if (file.contents_->calendars.empty() || !file.mayHaveEventsIn(from, to)) return;
    // The file's zones point into its tree: forgotten when the file is read.
    struct ForgetFileZones {
        IcsZones& zones;
        ~ForgetFileZones() { zones.forgetFile(); }
    } forget{*budget.zones};
    FileReader reader(owner, from, to, budget, file.contents_->rules, out);
    for (const IcsCalendar& calendar : file.contents_->calendars) reader.readCalendar(calendar);
}

void appendIcsEvents(const IcsSource& source, Date from, Date to, IcsBudget& budget,
                     std::vector<std::unique_ptr<const Event>>& out) {
    const auto file = ParsedIcs::parse(source.text);
    appendIcsEvents(*file, IcsOwner{source.fileName, source.calendar, source.me, source.allDayEndsAtLastSecond}, from,
                    to, budget, out);
}

}  // namespace nh::sim
