// Plain rules walked by the store itself, against libical's iterator.
#include "platform/sim/calendar/ics_time.h"
#include "platform/sim/calendar/week_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {
namespace {

// The wall-clock seconds a rule yields from DTSTART up to `horizon`.
std::vector<std::int64_t> libicalSteps(const icalrecurrencetype& rule, const icaltimetype& dtstart,
                                       std::int64_t horizon) {
    std::vector<std::int64_t> out;
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (!it) return out;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
        if (wallSeconds(t) > horizon) break;
        out.push_back(wallSeconds(t));
    }
    icalrecur_iterator_free(it);
    return out;
}

std::vector<std::int64_t> walkerSteps(PlainRule walker, std::int64_t horizon) {
    std::vector<std::int64_t> out;
    while (const auto t = walker.next()) {
        if (*t > horizon) break;
        out.push_back(*t);
    }
    return out;
}

// The rule's steps against libical's, from DTSTART and from two later times.
void expectLibicalSteps(const std::string& text, const char* dtstartText, std::int64_t horizon) {
    const icaltimetype dtstart = icaltime_from_string(dtstartText);
    const icalrecurrencetype rule = icalrecurrencetype_from_string(text.c_str());
    const auto walker = PlainRule::of(rule, dtstart);
    ASSERT_TRUE(walker) << text;
    const auto expected = libicalSteps(rule, dtstart, horizon);
    ASSERT_EQ(walkerSteps(*walker, horizon), expected) << dtstartText << " " << text;
    const std::int64_t first = wallSeconds(dtstart);
    for (std::int64_t later : {first + 17 * kDay + 3600, first + (horizon - first) * 3 / 4}) {
        PlainRule near = *walker;
        near.startNear(later);
        std::vector<std::int64_t> fromLater, expectedLater;
        for (std::int64_t t : walkerSteps(near, horizon))
            if (t >= later) fromLater.push_back(t);
        for (std::int64_t t : expected)
            if (t >= later) expectedLater.push_back(t);
        ASSERT_EQ(fromLater, expectedLater) << dtstartText << " " << text << " from " << later;
    }
}

TEST(PlainRules, YieldWhatLibicalYields) {
    // Weekly: every week start, interval and set of days, from DTSTARTs on
    // each weekday (one of them a leap day, one a date), with and without
    // UNTIL (a date-time, and a date after a date-time DTSTART).
    const char* dtstarts[] = {"20240226T093000", "20240229T180000", "20240302T000000", "20240303T230000",
                              "20240304", "20251231T120000", "20240101T235959"};
    const char* days[] = {"", ";BYDAY=MO", ";BYDAY=SU,MO", ";BYDAY=TU,TH", ";BYDAY=SA,SU,MO", ";BYDAY=FR,WE,MO",
                          ";BYDAY=MO,TU,WE,TH,FR,SA,SU"};
    const char* weekStarts[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    const char* untils[] = {"", ";UNTIL=20250301T093000", ";UNTIL=20250301"};
    for (const char* dtstart : dtstarts)
        for (int interval = 1; interval <= 3; ++interval)
            for (const char* day : days)
                for (const char* weekStart : weekStarts)
                    for (const char* until : untils) {
                        // libical reads WKST wrong when the interval makes it
                        // matter (below); tools/rrule-check compares those
                        // rules with dateutil.
                        if (interval > 1 && std::string_view(weekStart) != "MO") continue;
                        expectLibicalSteps("FREQ=WEEKLY;INTERVAL=" + std::to_string(interval) + day + ";WKST=" +
                                               weekStart + until,
                                           dtstart, wallSeconds(icaltime_from_string(dtstart)) + 500 * kDay);
                    }
    // Daily, monthly and yearly, from the ends of months, a leap day and a
    // date, over as many periods; the UNTILs fall within them.
    struct Frequency {
        const char* name;
        std::int64_t days;  // walked
        const char* untils[3];
    };
    const Frequency frequencies[] = {
        {"DAILY", 400, {"", ";UNTIL=20250101T093000", ";UNTIL=20250101"}},
        {"MONTHLY", 4000, {"", ";UNTIL=20290330T180000", ";UNTIL=20290331"}},
        {"YEARLY", 40000, {"", ";UNTIL=20880229T180000", ";UNTIL=20880229"}},
    };
    const char* ends[] = {"20240131T093000", "20240229T180000", "20240330", "20241231T000000", "20240115T120000"};
    for (const Frequency& f : frequencies)
        for (const char* dtstart : ends)
            for (int interval = 1; interval <= 5; ++interval)
                for (const char* until : f.untils)
                    expectLibicalSteps(std::string("FREQ=") + f.name + ";INTERVAL=" + std::to_string(interval) + until,
                                       dtstart, wallSeconds(icaltime_from_string(dtstart)) + f.days * kDay);
}

TEST(PlainRules, WeeksStartOnWkst) {
    // Every other week from Tuesday to Monday, from Monday 26 February 2024:
    // that week's Monday, then the Sunday and Monday two weeks on (libical
    // gives 3 and 4 March, dateutil agrees with these).
    const icaltimetype dtstart = icaltime_from_string("20240226T093000");
    const auto walker =
        PlainRule::of(icalrecurrencetype_from_string("FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=TU"), dtstart);
    ASSERT_TRUE(walker);
    std::vector<std::string> days;
    for (std::int64_t t : walkerSteps(*walker, wallSeconds(dtstart) + 30 * kDay)) {
        const icaltimetype wall = wallFromSeconds(t, false);
        days.push_back(std::to_string(wall.month) + "-" + std::to_string(wall.day) + " " + std::to_string(wall.hour) +
                       ":" + std::to_string(wall.minute));
    }
    EXPECT_EQ(days, (std::vector<std::string>{"2-26 9:30", "3-10 9:30", "3-11 9:30", "3-24 9:30", "3-25 9:30"}));
}

TEST(PlainRules, TheNthOccurrenceWithoutWalking) {
    // Where a plain rule's n-th occurrence falls, worked out, against
    // walking to it: weeks whose days leave DTSTART's out, months and years
    // that lack DTSTART's day (the 29th to 31st, 29 February), intervals that
    // skip them.
    struct Case {
        const char* rule;
        const char* dtstart;
    };
    const Case cases[] = {
        {"FREQ=DAILY", "20240131T093000"},          {"FREQ=DAILY;INTERVAL=7", "20240229"},
        {"FREQ=WEEKLY", "20240226T093000"},         {"FREQ=WEEKLY;INTERVAL=3;BYDAY=TU,TH", "20240229T180000"},
        {"FREQ=WEEKLY;BYDAY=MO,SU;WKST=SU", "20240303T230000"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=SA,TU;WKST=WE", "20240228T093000"},
        {"FREQ=MONTHLY", "20240131T093000"},        {"FREQ=MONTHLY;INTERVAL=5", "20240131T093000"},
        {"FREQ=MONTHLY", "20240130T093000"},        {"FREQ=MONTHLY;INTERVAL=12", "20240229T093000"},
        {"FREQ=MONTHLY;INTERVAL=7", "20240129"},    {"FREQ=MONTHLY;INTERVAL=2", "20240115T120000"},
        {"FREQ=YEARLY", "20240229T180000"},         {"FREQ=YEARLY;INTERVAL=3", "20240229T180000"},
        {"FREQ=YEARLY;INTERVAL=100", "20000229"},   {"FREQ=YEARLY", "20241231T000000"},
    };
    for (const Case& c : cases) {
        const icaltimetype dtstart = icaltime_from_string(c.dtstart);
        const auto rule = PlainRule::of(icalrecurrencetype_from_string(c.rule), dtstart);
        ASSERT_TRUE(rule) << c.rule;
        PlainRule walker = *rule;
        for (std::int64_t n = 1; n <= 3000; ++n) {
            const auto walked = walker.next();
            ASSERT_EQ(rule->nth(n), walked) << c.rule << " from " << c.dtstart << ", occurrence " << n;
            if (!walked) break;
        }
        EXPECT_EQ(rule->givesDtstart(), walkerSteps(*rule, wallSeconds(dtstart)).size() == 1u) << c.rule;
    }
    // Intervals no short holds, as written: the second is past the year 9999.
    const icaltimetype dtstart = icaltime_from_string("20240101T100000");
    const auto daily = PlainRule::of(icalrecurrencetype_from_string("FREQ=DAILY"), dtstart, 40000);
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->nth(2), wallSeconds(icaltime_from_string("21330708T100000")));
    EXPECT_EQ(daily->nth(100), std::nullopt);
    const auto yearly = PlainRule::of(icalrecurrencetype_from_string("FREQ=YEARLY"), dtstart, 4294967297);
    ASSERT_TRUE(yearly);
    EXPECT_EQ(yearly->nth(1), wallSeconds(dtstart));
    EXPECT_EQ(yearly->nth(2), std::nullopt);
    EXPECT_EQ(yearly->nth(1'000'000'000'000), std::nullopt);
}

TEST(PlainRules, OtherRulesAreLeftToLibical) {
    const icaltimetype dtstart = icaltime_from_string("20240226T093000");
    for (const char* text : {"FREQ=HOURLY", "FREQ=WEEKLY;BYMONTH=3", "FREQ=WEEKLY;BYDAY=1MO", "FREQ=WEEKLY;BYHOUR=9,17",
                             "FREQ=WEEKLY;BYSETPOS=1;BYDAY=MO,TU", "FREQ=WEEKLY;BYMONTHDAY=1", "FREQ=DAILY;BYDAY=MO",
                             "FREQ=MONTHLY;BYMONTHDAY=-1", "FREQ=YEARLY;BYMONTH=2", "FREQ=MONTHLY;BYDAY=1MO",
                             "FREQ=YEARLY;BYYEARDAY=100"})
        EXPECT_FALSE(PlainRule::of(icalrecurrencetype_from_string(text), dtstart)) << text;
}

}  // namespace
}  // namespace nh::sim
