// The simulated calendar store: a vdir tree of real iCalendar files.
#include "calendar/dates.h"
#include "calendar/range.h"
#include "platform/sim/calendar/colors.h"
#include "platform/sim/calendar/event_store.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_parse.h"
#include "platform/sim/calendar/ics_time.h"
#include "platform/sim/calendar/kept_calendars.h"
#include "platform/sim/calendar/settings.h"
#include "platform/sim/calendar/vdir_calendars.h"

#include "fakes/fake_platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

namespace nh::sim {
namespace {
namespace fs = std::filesystem;

// A world in a temporary folder, read with the local zone Europe/Berlin.
class SimCalendarTest : public ::testing::Test {
protected:
    SimCalendarTest() {
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        system_.version = {12, 7, 0};
    }
    ~SimCalendarTest() override {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    void write(const fs::path& rel, std::string_view bytes) const {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel, std::ios::binary) << bytes;
    }
    // An .ics file of `events` (VEVENT bodies) in a calendar.
    void ics(const fs::path& rel, std::string_view events) const {
        write(rel, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + std::string(events) + "END:VCALENDAR\r\n");
    }
    void copyData(const char* file, const fs::path& rel) const {
        fs::create_directories((dir_ / rel).parent_path());
        fs::copy_file(fs::path(NATIVE_HELPER_SOURCE_DIR) / "tests/data/caldav-server-tests" / file, dir_ / rel);
    }

    std::vector<std::unique_ptr<const Event>> query(std::string_view from, std::string_view to) {
        const auto calendars = store_.calendars();
        std::vector<const Calendar*> all;
        for (const auto& c : calendars) all.push_back(c.get());
        return store_.events(*calendar::parseDate(from), *calendar::parseDate(to), all);
    }
    // "<start> <end> <title>" of each event, in the store's order.
    std::vector<std::string> lines(std::string_view from, std::string_view to) {
        std::vector<std::string> out;
        for (const auto& e : query(from, to)) {
            out.push_back(std::string(calendar::dateText(e->startDate()).view()) + " " +
                          std::string(calendar::dateText(e->endDate()).view()) + " " +
                          std::string(e->title().value_or("-")));
        }
        return out;
    }

    // Reads floating times in `zone` from now on (the fixture starts in Berlin).
    static void useLocalZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    test::TempDir temp_;
    fs::path dir_ = temp_.dir;
    std::optional<std::string> savedTz_;
    World world_{dir_};
    test::FakeLoop loop_;
    // All-day events end at the midnight after their last day, as before
    // macOS 13; AllDayEndsByTheSystemsVersion tests the later versions.
    test::FakeSystem system_;  // set to 12.7 by the constructor
    SimEventStore store_{world_, loop_, system_};
};

TEST_F(SimCalendarTest, CalendarsOfTheTreeInTheByteOrderOfTheirIdentifiers) {
    write("calendars/work/main/displayname", "  Work \n");
    write("calendars/work/main/color", "#FF7F00\n");
    write("calendars/work/Team/color", "#3366994d");
    write("calendars/work/Team/x.ics", "");
    write("calendars/work/.hidden/displayname", "no");
    write("calendars/Home/caf\xc3\xa9/color", "red");
    write("calendars/Home/empty/notes.txt", "");
    write("calendars/Local/a.ics", "");  // a calendar of no account
    write("calendars/NoCalendars/readme", "");
    write("calendars/.git/config", "");
    SimColors colors;
    std::vector<std::string> seen;
    for (const auto& c : store_.calendars()) {
        std::string color = "none";
        if (c->color()) {
            const auto srgb = colors.convertToSrgb(*c->color());
            const auto parts = colors.components(*srgb);
            color.clear();
            for (double v : *parts) color += std::to_string(static_cast<int>(v * 255 + 0.5)) + ",";
        }
        seen.push_back(std::string(c->identifier()) + "|" + std::string(c->title()) + "|" +
                       std::string(c->sourceTitle().value_or("(none)")) + "|" + color);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Home/caf\xc3\xa9|caf\xc3\xa9|Home|none",
                        "Home/empty|empty|Home|none",
                        "Local|Local|(none)|none",
                        "work/Team|Team|work|51,102,153,77,",
                        "work/main|Work|work|255,127,0,255,",
                    }));
}

TEST_F(SimCalendarTest, AStoreMadeWithoutAccessReadsNothingUntilItIsReset) {
    // As the platform's store: access granted outside (system.json rewritten)
    // reaches a store made before it only through a reset.
    write("calendars/acct/cal/displayname", "Cal");
    write("calendars/acct/cal/e.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e\r\n"
                                      "DTSTART:20260105T090000Z\r\nDTEND:20260105T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    write("system.json", R"({"calendar":{"authorization":"denied"}})");
    SimEventStore store(world_, loop_, system_);
    write("system.json", R"({"calendar":{"authorization":"fullAccess"}})");
    EXPECT_TRUE(store.calendars().empty());
    store.reset();
    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 1u);
    const Calendar* chosen[] = {calendars[0].get()};
    EXPECT_EQ(store.events(*calendar::parseDate("2026-01-01T00:00:00Z"), *calendar::parseDate("2026-02-01T00:00:00Z"),
                           chosen).size(), 1u);
    // Revoked, then reset: nothing again.
    write("system.json", R"({"calendar":{"authorization":"notDetermined"}})");
    store.reset();
    EXPECT_TRUE(store.calendars().empty());
    EXPECT_TRUE(store.events(*calendar::parseDate("2026-01-01T00:00:00Z"), *calendar::parseDate("2026-02-01T00:00:00Z"),
                             chosen).empty());
}

TEST_F(SimCalendarTest, ColourTexts) {
    EXPECT_TRUE(parseColorText("#a0B1c2"));
    EXPECT_TRUE(parseColorText(" #a0B1c2ff\n"));
    for (const char* bad : {"", "#", "a0b1c2", "#a0b1c", "#a0b1c2f", "#a0b1cg", "#a0b1c2ff00", "rgb(1,2,3)"})
        EXPECT_FALSE(parseColorText(bad)) << bad;
}

TEST_F(SimCalendarTest, RealFilesWithAnExceptionMovingTheRestOfTheSeries) {
    for (const char* f : {"7.ics", "12.ics", "19.ics"}) copyData(f, std::string("calendars/acct/real/") + f);
    // 7.ics: daily at 18:00 US/Eastern, from January 4 on at 20:00 with notes.
    EXPECT_EQ(lines("2027-01-01T00:00:00Z", "2027-01-10T00:00:00Z"),
              (std::vector<std::string>{
                  "2027-01-02T15:00:00Z 2027-01-02T16:00:00Z monthly event",
                  "2027-01-02T23:00:00Z 2027-01-03T00:00:00Z event 7",
                  "2027-01-03T23:00:00Z 2027-01-04T00:00:00Z event 7",
                  "2027-01-05T01:00:00Z 2027-01-05T02:00:00Z event 7 changed",
                  "2027-01-06T01:00:00Z 2027-01-06T02:00:00Z event 7 changed",
                  "2027-01-07T01:00:00Z 2027-01-07T02:00:00Z event 7 changed",
                  "2027-01-08T16:00:00Z 2027-01-08T17:00:00Z event 12",
              }));
    const auto events = query("2027-01-05T00:00:00Z", "2027-01-06T00:00:00Z");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->identifier(), "acct/real:F5B811E00073B22BA6B87562@ninevah.local");
    EXPECT_EQ(events[0]->externalIdentifier(), "F5B811E00073B22BA6B87562@ninevah.local");
    EXPECT_EQ(events[0]->notes(), "Some notes");
    EXPECT_EQ(events[0]->calendar()->identifier(), "acct/real");
    EXPECT_FALSE(events[0]->isAllDay());
    // 19.ics keeps its own zone rules: daylight time from the first Sunday in April.
    EXPECT_EQ(lines("2030-03-01T00:00:00Z", "2030-05-03T00:00:00Z"),
              (std::vector<std::string>{
                  "2030-03-02T15:00:00Z 2030-03-02T16:00:00Z monthly event",
                  "2030-04-02T15:00:00Z 2030-04-02T16:00:00Z monthly event",
                  "2030-05-02T14:00:00Z 2030-05-02T15:00:00Z monthly event",
              }));
}

TEST_F(SimCalendarTest, RealFilesWithAMovedOccurrenceAnExcludedOneAndAttendees) {
    copyData("23.ics", "calendars/acct/real/23.ics");
    copyData("24.ics", "calendars/acct/real/24.ics");
    write("system.json", R"({"calendar":{"me":["USER01@example.com"]}})");
    // 23.ics: daily at 10:00 New York; the occurrence of the 20th moved to 12:00 on the 19th.
    EXPECT_EQ(lines("2028-11-19T00:00:00Z", "2028-11-22T00:00:00Z"),
              (std::vector<std::string>{
                  "2028-11-19T15:00:00Z 2028-11-19T16:00:00Z New Event",
                  "2028-11-19T17:00:00Z 2028-11-19T18:00:00Z New Event",
                  "2028-11-21T15:00:00Z 2028-11-21T16:00:00Z New Event",
              }));
    EXPECT_EQ(lines("2028-11-19T00:00:00Z", "2029-01-01T00:00:00Z").size(), 20u);
    const auto events = query("2028-11-21T00:00:00Z", "2028-11-22T00:00:00Z");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0]->attendeeCount(), 1u);
    const Participant& attendee = events[0]->attendee(0);
    EXPECT_EQ(attendee.name(), "User 01");
    EXPECT_EQ(attendee.url(), "urn:uuid:user01");
    EXPECT_EQ(attendee.status(), ParticipantStatus::accepted);
    EXPECT_TRUE(attendee.isCurrentUser());  // by its EMAIL parameter
    ASSERT_TRUE(events[0]->organizer());
    EXPECT_EQ(events[0]->organizer()->status(), ParticipantStatus::unknown);
    // 24.ics: four days from January 1 at 12:00 New York, the first excluded.
    EXPECT_EQ(lines("2029-01-01T00:00:00Z", "2029-01-10T00:00:00Z"),
              (std::vector<std::string>{
                  "2029-01-02T17:00:00Z 2029-01-02T18:00:00Z event 24",
                  "2029-01-03T17:00:00Z 2029-01-03T18:00:00Z event 24",
                  "2029-01-04T17:00:00Z 2029-01-04T18:00:00Z event 24",
              }));
}

TEST_F(SimCalendarTest, ZonesAllDayEventsAndDefaultEnds) {
    ics("calendars/a/c/times.ics",
        "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:london\r\nDTSTART;TZID=Europe/London:20261214T090000\r\n"
        "DTEND;TZID=Europe/London:20261214T100000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:utc duration\r\nDTSTART:20261214T120000Z\r\nDURATION:PT90M\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:floating no end\r\nDTSTART:20261214T150000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:4\r\nSUMMARY:unknown zone\r\nDTSTART;TZID=Mars/Olympus:20261214T160000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:5\r\nSUMMARY:no zone name\r\nDTSTART;TZID=../../../../etc/passwd:20261214T170000\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:6\r\nSUMMARY:ends before it starts\r\nDTSTART:20261214T180000Z\r\n"
        "DTEND:20261214T170000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:7\r\nSUMMARY:one day\r\nDTSTART;VALUE=DATE:20261215\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:8\r\nSUMMARY:three days\r\nDTSTART;VALUE=DATE:20261215\r\nDTEND;VALUE=DATE:20261218\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:9\r\nSUMMARY:clocks change\r\nDTSTART;VALUE=DATE:20270328\r\nDURATION:P1D\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:10\r\nSUMMARY:no start\r\nDTEND:20261214T180000Z\r\nEND:VEVENT\r\n");
    EXPECT_EQ(lines("2026-12-14T00:00:00Z", "2026-12-20T00:00:00Z"),
              (std::vector<std::string>{
                  "2026-12-14T09:00:00Z 2026-12-14T10:00:00Z london",
                  "2026-12-14T12:00:00Z 2026-12-14T13:30:00Z utc duration",
                  "2026-12-14T14:00:00Z 2026-12-14T14:00:00Z floating no end",
                  "2026-12-14T15:00:00Z 2026-12-14T15:00:00Z unknown zone",
                  "2026-12-14T16:00:00Z 2026-12-14T16:00:00Z no zone name",
                  "2026-12-14T18:00:00Z 2026-12-14T18:00:00Z ends before it starts",
                  "2026-12-14T23:00:00Z 2026-12-15T23:00:00Z one day",
                  "2026-12-14T23:00:00Z 2026-12-17T23:00:00Z three days",
              }));
    const auto allDay = query("2026-12-16T00:00:00Z", "2026-12-16T01:00:00Z");
    ASSERT_EQ(allDay.size(), 1u);
    EXPECT_TRUE(allDay[0]->isAllDay());
    // Local midnight to local midnight, 23 hours on the day the clocks go forward.
    EXPECT_EQ(lines("2027-03-27T00:00:00Z", "2027-03-29T00:00:00Z"),
              (std::vector<std::string>{"2027-03-27T23:00:00Z 2027-03-28T22:00:00Z clocks change"}));
}

TEST_F(SimCalendarTest, AllDayEndsByTheSystemsVersion) {
    ics("calendars/a/c/days.ics",
        "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:one day\r\nDTSTART;VALUE=DATE:20260505\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:three days\r\nDTSTART;VALUE=DATE:20260601\r\n"
        "DTEND;VALUE=DATE:20260604\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:clocks change\r\nDTSTART;VALUE=DATE:20270328\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:rule\r\nDTSTART;VALUE=DATE:20260710\r\nDTEND;VALUE=DATE:20260711\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=2\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:t\r\nSUMMARY:timed\r\nDTSTART:20260505T100000Z\r\nDTEND:20260506T000000Z\r\n"
        "END:VEVENT\r\n");
    struct Case {
        OsVersion version;
        std::vector<std::string> ends;  // "<end> <title>" in Berlin
    };
    const Case cases[] = {
        {{12, 7, 0},
         {"2026-05-05T22:00:00Z one day", "2026-05-06T00:00:00Z timed", "2026-06-03T22:00:00Z three days",
          "2026-07-10T22:00:00Z rule", "2026-07-17T22:00:00Z rule", "2027-03-28T22:00:00Z clocks change"}},
        {{13, 0, 0},
         {"2026-05-05T21:59:59Z one day", "2026-05-06T00:00:00Z timed", "2026-06-03T21:59:59Z three days",
          "2026-07-10T21:59:59Z rule", "2026-07-17T21:59:59Z rule", "2027-03-28T21:59:59Z clocks change"}},
        {{15, 0, 0},
         {"2026-05-05T21:59:59Z one day", "2026-05-06T00:00:00Z timed", "2026-06-03T21:59:59Z three days",
          "2026-07-10T21:59:59Z rule", "2026-07-17T21:59:59Z rule", "2027-03-28T21:59:59Z clocks change"}},
    };
    for (const Case& c : cases) {
        system_.version = c.version;
        std::vector<std::string> ends;
        for (const auto& e : query("2026-01-01T00:00:00Z", "2028-01-01T00:00:00Z"))
            ends.push_back(std::string(calendar::dateText(e->endDate()).view()) + " " + std::string(*e->title()));
        EXPECT_EQ(ends, c.ends) << c.version.major;
        // Overlap is decided with the end reported: the last half second of
        // the day holds the all-day event only while it ends at midnight (the
        // timed one always).
        const auto lastMoment = lines("2026-05-05T21:59:59.500Z", "2026-05-05T22:30:00Z");
        EXPECT_EQ(lastMoment.size(), c.version.major < 13 ? 2u : 1u) << c.version.major;
    }
}

TEST_F(SimCalendarTest, RulesDatesAndExclusions) {
    ics("calendars/a/c/rules.ics",
        // Weekly on Mondays in Berlin time, across the change to summer time.
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:weekly\r\nDTSTART;TZID=Europe/Berlin:20270315T100000\r\n"
        "DTEND;TZID=Europe/Berlin:20270315T110000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20270412T080000Z\r\n"
        "EXDATE;TZID=Europe/Berlin:20270322T100000\r\nRDATE;TZID=Europe/Berlin:20270401T150000\r\n"
        "RDATE;VALUE=PERIOD:20270402T120000Z/PT3H\r\nEND:VEVENT\r\n"
        // A moved occurrence, with its own title.
        "BEGIN:VEVENT\r\nUID:w\r\nRECURRENCE-ID;TZID=Europe/Berlin:20270405T100000\r\nSUMMARY:weekly moved\r\n"
        "DTSTART;TZID=Europe/Berlin:20270406T090000\r\nDURATION:PT30M\r\nEND:VEVENT\r\n"
        // A birthday since 1950, found without walking every year since.
        "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:birthday\r\nDTSTART;VALUE=DATE:19500402\r\nRRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n");
    EXPECT_EQ(lines("2027-03-01T00:00:00Z", "2027-05-01T00:00:00Z"),
              (std::vector<std::string>{
                  "2027-03-15T09:00:00Z 2027-03-15T10:00:00Z weekly",
                  "2027-03-29T08:00:00Z 2027-03-29T09:00:00Z weekly",
                  "2027-04-01T13:00:00Z 2027-04-01T14:00:00Z weekly",
                  "2027-04-01T22:00:00Z 2027-04-02T22:00:00Z birthday",
                  "2027-04-02T12:00:00Z 2027-04-02T15:00:00Z weekly",
                  "2027-04-06T07:00:00Z 2027-04-06T07:30:00Z weekly moved",
                  "2027-04-12T08:00:00Z 2027-04-12T09:00:00Z weekly",
              }));
    const auto moved = query("2027-04-06T00:00:00Z", "2027-04-07T00:00:00Z");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->identifier(), "a/c:w");  // occurrences share the event's identifier
    EXPECT_EQ(lines("1950-01-01T00:00:00Z", "1951-01-01T00:00:00Z"),
              (std::vector<std::string>{"1950-04-01T23:00:00Z 1950-04-02T23:00:00Z birthday"}));
}

// A change of the clocks in 2026: on `day` the wall-clock time hh:mm is in
// the gap (clocks go forward) or in the hour that passes twice (clocks go back).
struct ClockChange {
    const char* zone;
    const char* rules;  // the zone's rules as the STANDARD and DAYLIGHT parts of a VTIMEZONE
    int month, day, hour, minute;
    int before, after;  // offsets from UTC, in seconds, before and after the change
};

std::string vtimezone(std::string_view tzid, std::string_view rules) {
    return "BEGIN:VTIMEZONE\r\nTZID:" + std::string(tzid) + "\r\n" + std::string(rules) + "END:VTIMEZONE\r\n";
}

std::string observance(std::string_view kind, std::string_view start, std::string_view rule, std::string_view from,
                       std::string_view to) {
    return "BEGIN:" + std::string(kind) + "\r\nDTSTART:" + std::string(start) + "\r\nRRULE:FREQ=YEARLY;" +
           std::string(rule) + "\r\nTZOFFSETFROM:" + std::string(from) + "\r\nTZOFFSETTO:" + std::string(to) +
           "\r\nEND:" + std::string(kind) + "\r\n";
}

const std::string kBerlinRules = observance("DAYLIGHT", "19810329T020000", "BYMONTH=3;BYDAY=-1SU", "+0100", "+0200") +
                                 observance("STANDARD", "19961027T030000", "BYMONTH=10;BYDAY=-1SU", "+0200", "+0100");
const std::string kNewYorkRules = observance("DAYLIGHT", "20070311T020000", "BYMONTH=3;BYDAY=2SU", "-0500", "-0400") +
                                  observance("STANDARD", "20071104T020000", "BYMONTH=11;BYDAY=1SU", "-0400", "-0500");
const std::string kSydneyRules = observance("STANDARD", "20080406T030000", "BYMONTH=4;BYDAY=1SU", "+1100", "+1000") +
                                 observance("DAYLIGHT", "20081005T020000", "BYMONTH=10;BYDAY=1SU", "+1000", "+1100");

// Both changes of each of three zones; every change day is a Sunday.
const ClockChange kClockChanges[] = {
    {"Europe/Berlin", kBerlinRules.c_str(), 3, 29, 2, 30, 3600, 7200},
    {"Europe/Berlin", kBerlinRules.c_str(), 10, 25, 2, 30, 7200, 3600},
    {"America/New_York", kNewYorkRules.c_str(), 3, 8, 2, 30, -18000, -14400},
    {"America/New_York", kNewYorkRules.c_str(), 11, 1, 1, 30, -14400, -18000},
    {"Australia/Sydney", kSydneyRules.c_str(), 10, 4, 2, 30, 36000, 39600},
    {"Australia/Sydney", kSydneyRules.c_str(), 4, 5, 2, 30, 39600, 36000},
};

using namespace std::chrono;

// The change's wall-clock time `days` days after its day, as seconds read as UTC.
seconds wallOf(const ClockChange& c, int days) {
    return sys_days(year(2026) / c.month / c.day).time_since_epoch() + std::chrono::days(days) + hours(c.hour) +
           minutes(c.minute);
}

std::string icsText(seconds wall) {
    const sys_days day = floor<std::chrono::days>(sys_seconds(wall));
    const year_month_day ymd(day);
    const hh_mm_ss hms(sys_seconds(wall) - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02ld%02ld%02ld", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), long(hms.hours().count()), long(hms.minutes().count()),
                  long(hms.seconds().count()));
    return text;
}

// The iCalendar names of the weekday of `day` and the next.
std::string dayPair(sys_days day) {
    constexpr const char* kNames[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const unsigned weekday = year_month_weekday(day).weekday().c_encoding();
    return std::string(kNames[weekday]) + "," + kNames[(weekday + 1) % 7];
}

std::string utcText(seconds utc) { return std::string(calendar::dateText(Date(utc)).view()); }

// What RFC 5545 makes of the wall-clock time of the change `days` days after
// its day: before and on the day (in the gap, or the first of the repeated
// hour) with the offset from before the change, after it with the new one.
seconds expectedInstant(const ClockChange& c, int days) {
    return wallOf(c, days) - seconds(days <= 0 ? c.before : c.after);
}

TEST_F(SimCalendarTest, LocalTimesAroundChangesOfTheClocks) {
    // The same wall-clock times with a TZID of the zone database, a TZID of
    // the file's own VTIMEZONE, and floating in the local zone; and instants
    // in UTC, which no change of the clocks moves.
    enum Form { database, ownZone, floating, utc };
    for (const ClockChange& change : kClockChanges) {
        useLocalZone(change.zone);
        for (const Form form : {database, ownZone, floating, utc}) {
            auto property = [&](std::string_view name, seconds wall) {
                switch (form) {
                case database:
                    return std::string(name) + ";TZID=" + change.zone + ":" + icsText(wall);
                case ownZone:
                    return std::string(name) + ";TZID=Custom:" + icsText(wall);
                case floating:
                    return std::string(name) + ":" + icsText(wall);
                case utc:
                    break;
                }
                // The instant RFC 5545 gives the wall-clock time, written in UTC.
                return std::string(name) + ":" + icsText(wall - wallOf(change, 0) + expectedInstant(change, 0)) + "Z";
            };
            // An hour long: a rule's DTEND on an ordinary day gives each
            // occurrence that exact length.
            auto event = [&](std::string_view title, int firstDay, std::string_view rest) {
                return "BEGIN:VEVENT\r\nUID:" + std::string(title) + "\r\nSUMMARY:" + std::string(title) + "\r\n" +
                       property("DTSTART", wallOf(change, firstDay)) + "\r\n" +
                       (firstDay == 0 ? "DURATION:PT1H" : property("DTEND", wallOf(change, firstDay) + hours(1))) +
                       "\r\n" + std::string(rest) + "END:VEVENT\r\n";
            };
            // The change's day and the next, on the wall clock (a Sunday) or in UTC.
            const std::string weekdays =
                form == utc ? dayPair(floor<std::chrono::days>(sys_seconds(expectedInstant(change, 0)))) : "SU,MO";
            write("calendars/a/c/change.ics",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" +
                      (form == ownZone ? vtimezone("Custom", change.rules) : "") + event("single", 0, "") +
                      event("daily", -2, "RRULE:FREQ=DAILY;COUNT=4\r\n") +
                      event("weekly", -7, "RRULE:FREQ=WEEKLY;BYDAY=" + weekdays + ";COUNT=4\r\n") +
                      "END:VCALENDAR\r\n");
            std::vector<std::string> expected;
            auto expect = [&](int days, std::string_view title) {
                const seconds start = form == utc ? expectedInstant(change, 0) + std::chrono::days(days)
                                                  : expectedInstant(change, days);
                expected.push_back(utcText(start) + " " + utcText(start + hours(1)) + " " + std::string(title));
            };
            expect(-7, "weekly");
            expect(-6, "weekly");
            expect(-2, "daily");
            expect(-1, "daily");
            expect(0, "single");
            expect(0, "daily");
            expect(0, "weekly");
            expect(1, "daily");
            expect(1, "weekly");
            const std::string from = utcText(wallOf(change, -8)), to = utcText(wallOf(change, 3));
            EXPECT_EQ(lines(from, to), expected) << change.zone << " " << change.month << "/" << change.day
                                                 << " form " << form;
        }
    }
}

TEST_F(SimCalendarTest, TheSameQuestionGetsTheSameAnswerWhateverWasAskedBefore) {
    // The C library's mktime guesses a local time's offset from the one it
    // found last, so a time in the repeated hour moved with earlier queries.
    for (const ClockChange& change : kClockChanges) {
        useLocalZone(change.zone);
        ics("calendars/a/change/1.ics", "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:change\r\nDTSTART:" +
                                            icsText(wallOf(change, 0)) + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n");
        ics("calendars/b/other/1.ics",
            "BEGIN:VEVENT\r\nUID:j\r\nSUMMARY:january\r\nDTSTART:20260101T120000\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:l\r\nSUMMARY:july\r\nDTSTART:20260701T120000\r\nEND:VEVENT\r\n");
        const std::string from = utcText(wallOf(change, -1)), to = utcText(wallOf(change, 1));
        const std::vector<std::string> expected = {utcText(expectedInstant(change, 0)) + " " +
                                                   utcText(expectedInstant(change, 0) + hours(1)) + " change"};
        EXPECT_EQ(lines(from, to), expected) << change.zone << " first";
        for (const char* month : {"01", "07", "01"}) {
            const std::string day = std::string("2026-") + month + "-01T";
            EXPECT_EQ(lines(day + "00:00:00Z", day + "23:59:59Z").size(), 1u);
            EXPECT_EQ(lines(from, to), expected) << change.zone << " after " << month;
        }
    }
}

TEST_F(SimCalendarTest, ExceptionsMatchTheirOccurrencesOnDaysTheClocksChange) {
    // A daily 02:30 in Berlin: the third occurrence, in the gap or the
    // repeated hour, is excluded, and the fourth moved to 10:00.
    const std::tuple<const char*, const char*, const char*, std::vector<std::string>> cases[] = {
        {"20260327", "20260329", "20260330",
         {"2026-03-27T01:30:00Z daily", "2026-03-28T01:30:00Z daily", "2026-03-30T08:00:00Z moved"}},
        {"20261023", "20261025", "20261026",
         {"2026-10-23T00:30:00Z daily", "2026-10-24T00:30:00Z daily", "2026-10-26T09:00:00Z moved"}},
    };
    for (const auto& [first, excluded, moved, expected] : cases) {
        const std::string zone = ";TZID=Europe/Berlin:";
        ics("calendars/a/c/x.ics", "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:daily\r\nDTSTART" + zone + first +
                                       "T023000\r\nRRULE:FREQ=DAILY;COUNT=4\r\nEXDATE" + zone + excluded +
                                       "T023000\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:x\r\nSUMMARY:moved\r\n"
                                       "RECURRENCE-ID" + zone + moved + "T023000\r\nDTSTART" + zone + moved +
                                       "T100000\r\nEND:VEVENT\r\n");
        std::vector<std::string> seen;
        for (const std::string& line : lines("2026-03-01T00:00:00Z", "2026-11-01T00:00:00Z"))
            seen.push_back(line.substr(0, 20) + line.substr(41));
        EXPECT_EQ(seen, expected) << excluded;
    }
}

TEST_F(SimCalendarTest, CountIncludesDtstartOffTheRule) {
    // 2026-09-02 is a Wednesday; 14:00Z is 16:00 in Berlin.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=3", {"09-02", "09-08", "09-15"}},
        {"RRULE:FREQ=WEEKLY;BYDAY=WE;COUNT=3", {"09-02", "09-09", "09-16"}},
        {"RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=1", {"09-02"}},
        {"RRULE:FREQ=MONTHLY;BYMONTHDAY=15;COUNT=2", {"09-02", "09-15"}},
        // An excluded DTSTART still counts.
        {"RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=3\r\nEXDATE;TZID=Europe/Berlin:20260902T160000", {"09-08", "09-15"}},
        {"RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20260908T140000Z", {"09-02", "09-08"}},
    };
    for (const auto& [rule, days] : cases) {
        ics("calendars/a/c/count.ics", "BEGIN:VEVENT\r\nUID:n\r\nSUMMARY:n\r\nDTSTART;TZID=Europe/Berlin:20260902T160000\r\n" +
                                           std::string(rule) + "\r\nEND:VEVENT\r\n");
        std::vector<std::string> expected;
        for (const std::string& day : days)
            expected.push_back("2026-" + day + "T14:00:00Z 2026-" + day + "T14:00:00Z n");
        EXPECT_EQ(lines("2026-08-01T00:00:00Z", "2026-12-01T00:00:00Z"), expected) << rule;
    }
}

TEST_F(SimCalendarTest, LengthsAcrossChangesOfTheClocks) {
    // In Berlin the clocks go forward in the night to 2026-03-29 and back in
    // the night to 2026-10-25. A DTEND gives every occurrence the exact
    // length of the first; DURATION is exact in hours, minutes and seconds
    // and counts days (and weeks) on the wall clock.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"DTSTART;TZID=Europe/Berlin:20260328T120000\r\nDURATION:PT24H", {"03-28T11:00:00Z 2026-03-29T11:00:00Z"}},
        {"DTSTART;TZID=Europe/Berlin:20260328T120000\r\nDURATION:P1D", {"03-28T11:00:00Z 2026-03-29T10:00:00Z"}},
        {"DTSTART;TZID=Europe/Berlin:20260328T120000\r\nDURATION:P1DT1H", {"03-28T11:00:00Z 2026-03-29T11:00:00Z"}},
        {"DTSTART;TZID=Europe/Berlin:20261024T120000\r\nDURATION:PT24H", {"10-24T10:00:00Z 2026-10-25T10:00:00Z"}},
        {"DTSTART;TZID=Europe/Berlin:20261024T120000\r\nDURATION:P1D", {"10-24T10:00:00Z 2026-10-25T11:00:00Z"}},
        // An eight-hour night shift lasts eight hours in the short night too,
        // ending at 07:00.
        {"DTSTART;TZID=Europe/Berlin:20260327T220000\r\nDTEND;TZID=Europe/Berlin:20260328T060000\r\n"
         "RRULE:FREQ=DAILY;COUNT=3",
         {"03-27T21:00:00Z 2026-03-28T05:00:00Z", "03-28T21:00:00Z 2026-03-29T05:00:00Z",
          "03-29T20:00:00Z 2026-03-30T04:00:00Z"}},
        // Planned over the long night, it lasts nine hours every night.
        {"DTSTART;TZID=Europe/Berlin:20261024T220000\r\nDTEND;TZID=Europe/Berlin:20261025T060000\r\n"
         "RRULE:FREQ=DAILY;COUNT=2",
         {"10-24T20:00:00Z 2026-10-25T05:00:00Z", "10-25T21:00:00Z 2026-10-26T06:00:00Z"}},
        // A floating time keeps its nominal day too.
        {"DTSTART:20260328T120000\r\nDURATION:P1D", {"03-28T11:00:00Z 2026-03-29T10:00:00Z"}},
        {"DTSTART:20260328T120000\r\nDURATION:PT24H", {"03-28T11:00:00Z 2026-03-29T11:00:00Z"}},
    };
    for (const auto& [timing, spans] : cases) {
        ics("calendars/a/c/length.ics", "BEGIN:VEVENT\r\nUID:l\r\nSUMMARY:l\r\n" + std::string(timing) + "\r\nEND:VEVENT\r\n");
        std::vector<std::string> expected;
        for (const std::string& span : spans) expected.push_back("2026-" + span + " l");
        EXPECT_EQ(lines("2026-03-01T00:00:00Z", "2026-11-01T00:00:00Z"), expected) << timing;
    }
}

TEST_F(SimCalendarTest, FarFutureTimesFollowTheZonesRules) {
    // libical expands a zone's rules to the year 2582 at most; later years
    // repeat the rules in force. Summer time in each of these.
    ics("calendars/a/c/far.ics",
        vtimezone("Custom", kBerlinRules) +
            "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:athens\r\nDTSTART;TZID=Europe/Athens:30000601T100000\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:new york\r\nDTSTART;TZID=America/New_York:30000601T100000\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:3\r\nSUMMARY:own zone\r\nDTSTART;TZID=Custom:30000601T100000\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:4\r\nSUMMARY:floating\r\nDTSTART:30000601T100000\r\nEND:VEVENT\r\n"
            // The gap on the last Sunday in March, and the repeated hour in October.
            "BEGIN:VEVENT\r\nUID:5\r\nSUMMARY:gap\r\nDTSTART;TZID=Europe/Berlin:29990331T023000\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:6\r\nSUMMARY:twice\r\nDTSTART;TZID=Europe/Berlin:29991027T023000\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:7\r\nSUMMARY:rule\r\nDTSTART;TZID=Europe/Athens:20260601T100000\r\n"
            "RRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n");
    EXPECT_EQ(lines("3000-06-01T00:00:00Z", "3000-06-02T00:00:00Z"),
              (std::vector<std::string>{
                  "3000-06-01T07:00:00Z 3000-06-01T07:00:00Z athens",
                  "3000-06-01T07:00:00Z 3000-06-01T07:00:00Z rule",
                  "3000-06-01T08:00:00Z 3000-06-01T08:00:00Z own zone",
                  "3000-06-01T08:00:00Z 3000-06-01T08:00:00Z floating",
                  "3000-06-01T14:00:00Z 3000-06-01T14:00:00Z new york",
              }));
    EXPECT_EQ(lines("2999-03-01T00:00:00Z", "2999-11-01T00:00:00Z"),
              (std::vector<std::string>{
                  "2999-03-31T01:30:00Z 2999-03-31T01:30:00Z gap",
                  "2999-06-01T07:00:00Z 2999-06-01T07:00:00Z rule",
                  "2999-10-27T00:30:00Z 2999-10-27T00:30:00Z twice",
              }));
}

TEST_F(SimCalendarTest, RulesAreFollowedToTheYear3000) {
    // libical yields nothing past 2582: rules that start or walk later must
    // still give every occurrence, on the right weekdays.
    for (const char* year : {"2582", "2583", "2800", "3000"}) {
        const std::string y = year;
        ics("calendars/a/c/far.ics",
            "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:daily\r\nDTSTART:" + y + "0101T100000\r\nRRULE:FREQ=DAILY\r\n"
            "END:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:count\r\nDTSTART:" + y + "0101T110000\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"
            "END:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:o\r\nSUMMARY:old\r\nDTSTART:20260101T120000\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n");
        EXPECT_EQ(lines(y + "-01-01T00:00:00Z", y + "-01-03T00:00:00Z"),
                  (std::vector<std::string>{
                      y + "-01-01T09:00:00Z " + y + "-01-01T09:00:00Z daily",
                      y + "-01-01T10:00:00Z " + y + "-01-01T10:00:00Z count",
                      y + "-01-01T11:00:00Z " + y + "-01-01T11:00:00Z old",
                      y + "-01-02T09:00:00Z " + y + "-01-02T09:00:00Z daily",
                      y + "-01-02T10:00:00Z " + y + "-01-02T10:00:00Z count",
                      y + "-01-02T11:00:00Z " + y + "-01-02T11:00:00Z old",
                  }))
            << year;
    }
    // 1 January 2990 is a Friday: DTSTART, then the next two Mondays.
    ics("calendars/a/c/far.ics",
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:mondays\r\nDTSTART:29900101T100000\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\r\nEND:VEVENT\r\n");
    EXPECT_EQ(lines("2990-01-01T00:00:00Z", "2990-02-01T00:00:00Z"),
              (std::vector<std::string>{"2990-01-01T09:00:00Z 2990-01-01T09:00:00Z mondays",
                                        "2990-01-04T09:00:00Z 2990-01-04T09:00:00Z mondays",
                                        "2990-01-11T09:00:00Z 2990-01-11T09:00:00Z mondays"}));
}

TEST_F(SimCalendarTest, PlainRulesAreFollowedIntoAnyYear) {
    // The store walks plain rules itself, into any year (libical stops at
    // 2582, and a rule moved back 400 years at a time cannot reach 5000 from
    // 2026); the local zone's rules keep repeating (Berlin, winter: +01:00).
    ics("calendars/a/c/plain.ics",
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:weekly\r\nDTSTART:20260105T090000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:birthday\r\nDTSTART;VALUE=DATE:19411214\r\nRRULE:FREQ=YEARLY\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:31st\r\nDTSTART:20240131T120000Z\r\nRRULE:FREQ=MONTHLY\r\n"
        "END:VEVENT\r\n");
    EXPECT_EQ(lines("4999-12-14T00:00:00Z", "4999-12-15T00:00:00Z"),
              (std::vector<std::string>{"4999-12-13T23:00:00Z 4999-12-14T23:00:00Z birthday"}));
    EXPECT_EQ(lines("4999-12-31T00:00:00Z", "5000-01-14T00:00:00Z"),
              (std::vector<std::string>{
                  "4999-12-31T12:00:00Z 4999-12-31T12:00:00Z 31st",
                  "5000-01-06T09:00:00Z 5000-01-06T09:00:00Z weekly",
                  "5000-01-13T09:00:00Z 5000-01-13T09:00:00Z weekly",
              }));
    // April has no 31st.
    std::vector<std::string> monthly;
    for (const std::string& line : lines("7777-04-01T00:00:00Z", "7777-06-01T00:00:00Z"))
        if (line.ends_with(" 31st")) monthly.push_back(line);
    EXPECT_EQ(monthly, (std::vector<std::string>{"7777-05-31T12:00:00Z 7777-05-31T12:00:00Z 31st"}));
}

TEST_F(SimCalendarTest, WeekNumbersByTheIsoWeeks) {
    // Yearly rules by week number, where libical and dateutil (see
    // tools/rrule-check) give other days than RFC 5545 read with the weeks of
    // ISO 8601: week 1 is the first with four days in the year, a week's
    // days may fall in the calendar year before or after, and a rule without
    // BYDAY takes DTSTART's weekday.
    struct Case {
        const char* rule;
        const char* dtstart;
        const char* from;
        const char* to;
        std::vector<std::string> days;  // the starts' dates, all at 09:00Z
    };
    const Case cases[] = {
        // libical: Tuesday 2026-12-29. Week -53 of a year of 53 weeks is its
        // week 1; 2026 has 53, 2025 and 2027 have 52.
        {"FREQ=YEARLY;BYWEEKNO=-53;BYDAY=MO", "20200101", "2025-01-01", "2028-12-31", {"2025-12-29"}},
        // libical adds Tuesday 2025-12-30; dateutil agrees with these.
        {"FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO", "20240101", "2024-01-01", "2027-01-01",
         {"2024-01-01", "2024-12-30", "2025-12-29"}},
        // No BYDAY: DTSTART's Wednesday (dateutil: every day of the week).
        {"FREQ=YEARLY;BYWEEKNO=20", "20260513", "2026-01-01", "2029-01-01",
         {"2026-05-13", "2027-05-19", "2028-05-17"}},
        // Weeks from Sunday: week 1 of 2026 starts on Sunday 4 January.
        {"FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;WKST=SU", "20240101", "2024-01-01", "2027-01-10",
         {"2024-01-01", "2024-12-30", "2026-01-05", "2027-01-04"}},
        // The Sunday of week 53 of 2020 falls in January.
        {"FREQ=YEARLY;BYWEEKNO=53;BYDAY=SU", "20200101", "2020-01-01", "2023-12-31", {"2020-01-01", "2021-01-03"}},
        // 2021 to 2023 have 52 weeks: no week 53 (dateutil gives 1 and 2
        // January 2022, days of week 52 of 2021).
        {"FREQ=YEARLY;BYWEEKNO=53;BYDAY=SA,SU", "20200101", "2021-06-01", "2024-06-01", {}},
    };
    for (const Case& c : cases) {
        ics("calendars/a/c/weeks.ics", std::string("BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:w\r\nDTSTART:") + c.dtstart +
                                           "T090000Z\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n");
        std::vector<std::string> days;
        for (const auto& e : query(std::string(c.from) + "T00:00:00Z", std::string(c.to) + "T00:00:00Z")) {
            const std::string start(calendar::dateText(e->startDate()).view());
            EXPECT_EQ(start.substr(10), "T09:00:00Z") << c.rule;
            days.push_back(start.substr(0, 10));
        }
        EXPECT_EQ(days, c.days) << c.rule;
    }
}

TEST_F(SimCalendarTest, RangesOrderAndLimits) {
    ics("calendars/b/two/1.ics",
        "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:daily\r\nDTSTART:20200101T120000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:b1 instant\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n");
    ics("calendars/a/one/2.ics",
        "BEGIN:VEVENT\r\nUID:y\r\nSUMMARY:a2\r\nDTSTART:20260101T100000Z\r\nDTEND:20260101T110000Z\r\nEND:VEVENT\r\n");
    ics("calendars/a/one/1.ics",
        "BEGIN:VEVENT\r\nUID:x2\r\nSUMMARY:a1 second\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:x1\r\nSUMMARY:a1 first\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:ends at ten\r\nDTSTART:20260101T090000Z\r\nDTEND:20260101T100000Z\r\nEND:VEVENT\r\n");
    // Start, then calendar, file and place in the file; an event of no
    // length counts when it starts in the range, one ending at its start does not.
    EXPECT_EQ(lines("2026-01-01T10:00:00Z", "2026-01-01T12:00:00Z"),
              (std::vector<std::string>{
                  "2026-01-01T10:00:00Z 2026-01-01T10:00:00Z a1 second",
                  "2026-01-01T10:00:00Z 2026-01-01T10:00:00Z a1 first",
                  "2026-01-01T10:00:00Z 2026-01-01T11:00:00Z a2",
                  "2026-01-01T10:00:00Z 2026-01-01T10:00:00Z b1 instant",
              }));
    EXPECT_TRUE(lines("2026-01-01T10:00:01Z", "2026-01-01T10:00:00Z").empty());  // ends before it starts
    // A range over four years is cut to its first four (1461 days).
    const auto daily = lines("2021-01-01T00:00:00Z", "2031-01-01T00:00:00Z");
    ASSERT_EQ(daily.size(), 1461u);
    EXPECT_EQ(daily.back(), "2024-12-31T12:00:00Z 2024-12-31T12:00:00Z daily");
}

TEST_F(SimCalendarTest, FinishedSeriesHideNoLiveOne) {
    // A working life of finished series: courses of five days by COUNT, and
    // series whose rules libical walks, by COUNT and by UNTIL. A series known
    // to have ended costs nothing; one whose end must be walked to costs the
    // walk to its end, not to the range; so every occurrence of the live
    // series is there, in the first query and in the next ones. (The budget
    // once charged every rule from DTSTART to the range, COUNT or not, and a
    // rule past what was left was not followed, without a word: the daily
    // meeting of January 2026 had no occurrence.)
    std::string history;
    for (int i = 0; i < 60; ++i) {
        const std::string start = std::to_string(2000 + i % 10) + "0" + std::to_string(1 + i % 9) + "03";
        history += "BEGIN:VEVENT\r\nUID:course" + std::to_string(i) + "\r\nSUMMARY:course\r\nDTSTART;TZID=Europe/Berlin:" +
                   start + "T090000\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n" +
                   "BEGIN:VEVENT\r\nUID:weekdays" + std::to_string(i) + "\r\nSUMMARY:weekdays\r\nDTSTART:" + start +
                   "T100000Z\r\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=" + std::to_string(20 + i) +
                   "\r\nEND:VEVENT\r\n" + "BEGIN:VEVENT\r\nUID:firsts" + std::to_string(i) +
                   "\r\nSUMMARY:firsts\r\nDTSTART;TZID=America/New_York:" + start +
                   "T110000\r\nRRULE:FREQ=MONTHLY;BYDAY=1MO,1TH;UNTIL=" + std::to_string(2011 + i % 5) +
                   "0101T000000Z\r\nEND:VEVENT\r\n";
    }
    ics("calendars/a/c/history.ics", history);
    ics("calendars/a/c/live.ics",
        "BEGIN:VEVENT\r\nUID:meeting\r\nSUMMARY:meeting\r\nDTSTART;TZID=Europe/Berlin:20120102T100000\r\n"
        "RRULE:FREQ=DAILY;COUNT=10000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:standup\r\nDTSTART;TZID=Europe/Berlin:20150105T091500\r\n"
        "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:review\r\nSUMMARY:review\r\nDTSTART;TZID=Europe/Berlin:20150108T140000\r\n"
        "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH;COUNT=1000\r\nEND:VEVENT\r\n");
    for (int round = 0; round < 3; ++round) {
        std::map<std::string, int> titles;
        for (const auto& line : lines("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z")) ++titles[line.substr(42)];
        EXPECT_FALSE(store_.eventRecordsPassedBound()) << round;
        // The review every other Thursday from 8 January 2015: 8 and 22 January 2026.
        EXPECT_EQ(titles, (std::map<std::string, int>{{"meeting", 31}, {"standup", 22}, {"review", 2}})) << round;
    }
}

TEST_F(SimCalendarTest, WhatTheBudgetCannotFollowIsTooLarge) {
    // A rule is charged what its walk costs; when the request's budget cannot
    // follow it through the range, the answer is too large, never a list
    // with its occurrences missing. {rule, DTSTART, range, too large}.
    struct Case {
        const char* rule;
        const char* dtstart;
        const char* from;
        const char* to;
        bool tooLarge;
    };
    const Case cases[] = {
        {"FREQ=SECONDLY", "20260101T000000Z", "2026-03-01T10:00:00Z", "2026-03-01T11:00:00Z", false},
        {"FREQ=SECONDLY", "20260101T000000Z", "2026-03-01T00:00:00Z", "2026-03-08T00:00:00Z", true},
        // Past the occurrences rules may yield.
        {"FREQ=MINUTELY", "20260101T000000Z", "2026-03-01T00:00:00Z", "2026-05-12T00:00:00Z", true},
        // Walked from DTSTART for its COUNT: cheap when its end comes soon,
        // too costly when the walk to it passes the budget.
        {"FREQ=HOURLY;BYHOUR=9;COUNT=3", "20000101T000000Z", "2026-03-01T00:00:00Z", "2026-03-02T00:00:00Z", false},
        {"FREQ=SECONDLY;BYMONTH=2;COUNT=5", "20250301T000000Z", "2026-03-01T00:00:00Z", "2026-03-02T00:00:00Z", true},
        // A range the series cannot reach does not read it.
        {"FREQ=SECONDLY", "20260101T000000Z", "2025-03-01T00:00:00Z", "2025-03-08T00:00:00Z", false},
    };
    for (const Case& c : cases) {
        ics("calendars/a/c/r.ics", std::string("BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:r\r\nDTSTART:") + c.dtstart +
                                       "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n");
        query(c.from, c.to);
        EXPECT_EQ(store_.eventRecordsPassedBound(), c.tooLarge) << c.rule << " " << c.from;
    }
}

TEST_F(SimCalendarTest, RulesAreReadAsWritten) {
    // libical reads INTERVAL into a short (65537 is 1, 40000 drops the rule)
    // and COUNT into an int, and the store once dropped a rule whose UNTIL is
    // past 3000 on a zoned or UTC start. A rule that cannot be followed as
    // written is refused: too large, for a range it can reach.
    struct Case {
        const char* dtstart;
        const char* rule;
        const char* from;
        const char* to;
        std::vector<std::string> starts;  // none and `tooLarge`: refused
        bool tooLarge = false;
    };
    const Case cases[] = {
        {"TZID=Europe/Berlin:20260105T100000", "FREQ=DAILY;UNTIL=99991231T235959Z", "2026-01-06T00:00:00Z",
         "2026-01-08T00:00:00Z", {"2026-01-06T09:00:00Z", "2026-01-07T09:00:00Z"}},
        {"VALUE=DATE-TIME:20260105T100000Z", "FREQ=WEEKLY;UNTIL=99991231T235959Z", "2026-01-06T00:00:00Z",
         "2026-01-20T00:00:00Z", {"2026-01-12T10:00:00Z", "2026-01-19T10:00:00Z"}},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;INTERVAL=65537", "2024-01-01T00:00:00Z",
         "2025-01-01T00:00:00Z", {"2024-01-01T10:00:00Z"}},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;INTERVAL=40000", "2133-01-01T00:00:00Z",
         "2134-01-01T00:00:00Z", {"2133-07-08T10:00:00Z"}},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=YEARLY;INTERVAL=4294967297", "2024-06-01T00:00:00Z",
         "2028-06-01T00:00:00Z", {}},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;COUNT=4294967297", "2030-01-01T00:00:00Z",
         "2030-01-03T00:00:00Z", {"2030-01-01T10:00:00Z", "2030-01-02T10:00:00Z"}},
        {"VALUE=DATE-TIME:20240101T100000Z", "freq=daily;interval=+2;count=02", "2024-01-01T00:00:00Z",
         "2024-02-01T00:00:00Z", {"2024-01-01T10:00:00Z", "2024-01-03T10:00:00Z"}},
        // libical cannot hold the INTERVAL of a rule it must walk.
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=HOURLY;INTERVAL=40000;BYMINUTE=0", "2024-06-01T00:00:00Z",
         "2024-06-02T00:00:00Z", {}, true},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;INTERVAL=0", "2024-06-01T00:00:00Z",
         "2024-06-02T00:00:00Z", {}, true},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;COUNT=3;UNTIL=20240301T000000Z", "2024-01-01T00:00:00Z",
         "2024-01-02T00:00:00Z", {"2024-01-01T10:00:00Z"}, true},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;UNTIL=20241301", "2024-06-01T00:00:00Z",
         "2024-06-02T00:00:00Z", {}, true},
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=FORTNIGHTLY", "2024-06-01T00:00:00Z", "2024-06-02T00:00:00Z", {},
         true},
        // Before DTSTART the series is not read.
        {"VALUE=DATE-TIME:20240101T100000Z", "FREQ=DAILY;INTERVAL=0", "2023-06-01T00:00:00Z",
         "2023-06-02T00:00:00Z", {}},
    };
    for (const Case& c : cases) {
        ics("calendars/a/c/r.ics", std::string("BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:r\r\nDTSTART;") + c.dtstart +
                                       "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n");
        std::vector<std::string> starts;
        for (const auto& e : query(c.from, c.to)) starts.emplace_back(calendar::dateText(e->startDate()).view());
        EXPECT_EQ(store_.eventRecordsPassedBound(), c.tooLarge) << c.rule;
        EXPECT_EQ(starts, c.starts) << c.rule;
    }
}

TEST_F(SimCalendarTest, OccurrencesAsRfc5545GivesThem) {
    // What an engine independent of libical (ical.js) found differed from
    // RFC 5545: a rule by the hour lost its phase in every search window
    // after the first; a THISANDFUTURE override moved an RDATE given in UTC;
    // a TZID of no zone (read in the local zone) with an UNTIL in UTC lost
    // its last occurrence east of UTC.
    struct Case {
        const char* zone;  // the local one
        std::string events;
        const char* from;
        const char* to;
        std::vector<std::string> spans;  // "<start> <end>"
    };
    const Case cases[] = {
        // 8,760 hours from 1 January 2026 are a multiple of 5; 35,064 to 2030 leave 4.
        {"UTC", "BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\nEND:VEVENT\r\n",
         "2027-01-01T00:00:00Z", "2027-01-01T12:00:00Z",
         {"2027-01-01T00:00:00Z 2027-01-01T00:00:00Z", "2027-01-01T05:00:00Z 2027-01-01T05:00:00Z",
          "2027-01-01T10:00:00Z 2027-01-01T10:00:00Z"}},
        {"UTC", "BEGIN:VEVENT\r\nUID:h\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\nEND:VEVENT\r\n",
         "2030-01-01T00:00:00Z", "2030-01-01T12:00:00Z",
         {"2030-01-01T01:00:00Z 2030-01-01T01:00:00Z", "2030-01-01T06:00:00Z 2030-01-01T06:00:00Z",
          "2030-01-01T11:00:00Z 2030-01-01T11:00:00Z"}},
        // Every 7 minutes at 9 o'clock: 35,064 hours are a multiple of 7 minutes' 60.
        {"UTC",
         "BEGIN:VEVENT\r\nUID:m\r\nDTSTART:20260101T090000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=7;BYHOUR=9\r\nEND:VEVENT\r\n",
         "2030-01-01T09:00:00Z", "2030-01-01T09:15:00Z",
         {"2030-01-01T09:00:00Z 2030-01-01T09:00:00Z", "2030-01-01T09:07:00Z 2030-01-01T09:07:00Z",
          "2030-01-01T09:14:00Z 2030-01-01T09:14:00Z"}},
        // The override only lengthens the meetings from 5 January on; the
        // RDATE in UTC stays at 10:00Z.
        {"UTC",
         "BEGIN:VEVENT\r\nUID:s\r\nDTSTART;TZID=Europe/Berlin:20260105T100000\r\n"
         "DTEND;TZID=Europe/Berlin:20260105T110000\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\nRDATE:20260107T100000Z\r\n"
         "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20260105T100000\r\n"
         "DTSTART;TZID=Europe/Berlin:20260105T100000\r\nDTEND;TZID=Europe/Berlin:20260105T120000\r\nEND:VEVENT\r\n",
         "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z",
         {"2026-01-05T09:00:00Z 2026-01-05T11:00:00Z", "2026-01-07T10:00:00Z 2026-01-07T12:00:00Z",
          "2026-01-12T09:00:00Z 2026-01-12T11:00:00Z"}},
        // Moved an hour later from 12 January on, written in UTC.
        {"UTC",
         "BEGIN:VEVENT\r\nUID:s\r\nDTSTART;TZID=Europe/Berlin:20260105T100000\r\n"
         "DTEND;TZID=Europe/Berlin:20260105T110000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:20260112T090000Z\r\n"
         "DTSTART:20260112T100000Z\r\nDTEND:20260112T110000Z\r\nEND:VEVENT\r\n",
         "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z",
         {"2026-01-05T09:00:00Z 2026-01-05T10:00:00Z", "2026-01-12T10:00:00Z 2026-01-12T11:00:00Z",
          "2026-01-19T10:00:00Z 2026-01-19T11:00:00Z"}},
        // 10:00 in Sydney on 5 January is 23:00Z on the 4th, before UNTIL.
        {"Australia/Sydney",
         "BEGIN:VEVENT\r\nUID:u\r\nDTSTART;TZID=Nowhere/Special:20260103T100000\r\n"
         "RRULE:FREQ=DAILY;UNTIL=20260105T000000Z\r\nEND:VEVENT\r\n",
         "2025-12-01T00:00:00Z", "2026-02-01T00:00:00Z",
         {"2026-01-02T23:00:00Z 2026-01-02T23:00:00Z", "2026-01-03T23:00:00Z 2026-01-03T23:00:00Z",
          "2026-01-04T23:00:00Z 2026-01-04T23:00:00Z"}},
    };
    for (const Case& c : cases) {
        useLocalZone(c.zone);
        ics("calendars/a/c/o.ics", c.events);
        std::vector<std::string> spans;
        for (const auto& line : lines(c.from, c.to)) spans.push_back(line.substr(0, 41));
        EXPECT_EQ(spans, c.spans) << c.events;
    }
}

TEST_F(SimCalendarTest, AnEndLearnedByWalkingIsChargedToEachRequestAlike) {
    // A rule with COUNT that libical walks is walked from DTSTART until its
    // end; the end is then kept with the parsed file, and each later request
    // that passes over the series by it is charged that walk once, so that it
    // spends what the first spent and answers alike.
    const auto owner = std::make_shared<const SimCalendar>("a/c", "C", "a", nullptr, "/nowhere");
    const auto file = ParsedIcs::parse(
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:w\r\nDTSTART:20200106T090000Z\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9,17;COUNT=40\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    auto spent = [&](std::string_view from, std::string_view to) {
        IcsBudget budget;
        std::vector<std::unique_ptr<const Event>> events;
        appendIcsEvents(*file, IcsOwner{"f.ics", owner, {}}, *calendar::parseDate(from), *calendar::parseDate(to),
                        budget, events);
        EXPECT_FALSE(budget.passed());
        return std::pair{IcsBudget{}.periods - budget.periods, events.size()};
    };
    // Ten weeks of four: the walk to its end costs about eleven weeks.
    const auto first = spent("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z");
    EXPECT_EQ(first.second, 0u);
    EXPECT_GT(first.first, 9);
    EXPECT_LT(first.first, 20);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spent("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"), first) << i;
    // Its occurrences are all still there.
    EXPECT_EQ(spent("2020-01-01T00:00:00Z", "2021-01-01T00:00:00Z").second, 40u);
}

TEST_F(SimCalendarTest, RulesThatWouldWalkForHoursAreNotFollowed) {
    // Each of these once made a query of four years walk for hours: libical
    // steps through every second (or day) until the rule's parts match.
    ics("calendars/a/c/hostile.ics",
        "BEGIN:VEVENT\r\nUID:s1\r\nSUMMARY:never\r\nDTSTART:20260101T100000Z\r\n"
        "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:s2\r\nSUMMARY:every second\r\nDTSTART:20260101T100000Z\r\n"
        "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:d1\r\nSUMMARY:no such day\r\nDTSTART:20260101T100000Z\r\n"
        "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30;COUNT=3\r\nEND:VEVENT\r\n");
    ics("calendars/a/c/sound.ics",
        "BEGIN:VEVENT\r\nUID:d2\r\nSUMMARY:daily\r\nDTSTART:20260101T120000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n");
    auto counts = [&](std::string_view from, std::string_view to) {
        std::map<std::string, int> titles;
        for (const auto& line : lines(from, to)) ++titles[line.substr(42)];
        return titles;
    };
    EXPECT_EQ(counts("2026-01-01T00:00:00Z", "2030-01-01T00:00:00Z"),
              (std::map<std::string, int>{{"never", 1}, {"every second", 1}, {"no such day", 1}, {"daily", 1461}}));
    // Over an hour the rule by the second is cheap enough to follow.
    EXPECT_EQ(counts("2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
              (std::map<std::string, int>{{"never", 1}, {"every second", 3600}, {"no such day", 1}}));

    // However many rules a file holds, a query yields a bounded number of
    // occurrences.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "BEGIN:VEVENT\r\nUID:m" + std::to_string(i) +
                "\r\nDTSTART:20260101T000000Z\r\nRRULE:FREQ=MINUTELY\r\nEND:VEVENT\r\n";
    ics("calendars/a/c/many.ics", many);
    const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
    EXPECT_GT(events.size(), 10000u);
    EXPECT_LE(events.size(), 100000u + 300u + 4u);
}

TEST_F(SimCalendarTest, OneBudgetForAllTheWindowsOfARequest) {
    // A rule on leap days walks every day of a window for one occurrence.
    // Over a thousand years (250 windows) its walks pass the request's
    // budget, which the windows share: the later ones get none of it. The
    // next request has a budget of its own.
    ics("calendars/a/c/leap.ics", "BEGIN:VEVENT\r\nUID:l\r\nSUMMARY:leap\r\nDTSTART:20000229T120000Z\r\n"
                                  "RRULE:FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29\r\nEND:VEVENT\r\n");
    auto leapDays = [&](std::string_view from, std::string_view to) {
        const auto calendars = store_.calendars();
        std::vector<const Calendar*> all;
        for (const auto& c : calendars) all.push_back(c.get());
        return calendar::eventsInRange(store_, *calendar::parseDate(from), *calendar::parseDate(to), all).size();
    };
    // 2000 to 3000 holds 243 leap days.
    const std::size_t first = leapDays("2000-01-01T00:00:00Z", "3000-01-01T00:00:00Z");
    EXPECT_LT(first, 243u);
    EXPECT_GT(first, 100u);
    EXPECT_EQ(leapDays("2000-01-01T00:00:00Z", "3000-01-01T00:00:00Z"), first);
    // Within the budget, every one.
    EXPECT_EQ(leapDays("2000-01-01T00:00:00Z", "2100-01-01T00:00:00Z"), 25u);
}

TEST_F(SimCalendarTest, ASearchStopsGatheringOnceItsRecordsPassTheBound) {
    // Twelve links to one file of an event with a 9 MiB description: 108 MiB
    // of notes. The search stops at the eighth, past the 64 MiB bound,
    // holding no more, and says so; the next request starts afresh.
    const std::string notes(9u << 20, 'n');
    ics("big/e.ics", "BEGIN:VEVENT\r\nUID:e\r\nDTSTART:20260101T100000Z\r\nDESCRIPTION:" + notes + "\r\nEND:VEVENT\r\n");
    fs::create_directories(dir_ / "calendars/a/c");
    for (int i = 10; i < 22; ++i) fs::create_symlink(dir_ / "big/e.ics", dir_ / "calendars/a/c" / (std::to_string(i) + ".ics"));
    const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
    EXPECT_TRUE(store_.eventRecordsPassedBound());
    std::size_t bytes = 0;
    for (const auto& e : events) bytes += e->notes().value_or("").size();
    EXPECT_EQ(events.size(), 8u);
    EXPECT_GT(bytes, kMaxEventRecordsBytes);
    for (int i = 10; i < 22; ++i) fs::remove(dir_ / "calendars/a/c" / (std::to_string(i) + ".ics"));
    EXPECT_TRUE(query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z").empty());
    EXPECT_FALSE(store_.eventRecordsPassedBound());
}

TEST_F(SimCalendarTest, AFetchOfRemindersStopsGatheringOnceItsRecordsPassTheBound) {
    // Twelve links to one file of a task with a 9 MiB note: the fetch stops
    // at the eighth, past the 64 MiB bound, reading no further file, hands
    // over nothing and says so; a fetch that fits hands over all.
    const std::string notes(9u << 20, 'n');
    write("big/t.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nDESCRIPTION:" + notes +
                           "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    fs::create_directories(dir_ / "calendars/a/c");
    for (int i = 10; i < 22; ++i) fs::create_symlink(dir_ / "big/t.ics", dir_ / "calendars/a/c" / (std::to_string(i) + ".ics"));
    const std::uint64_t fileBytes = fs::file_size(dir_ / "big/t.ics");
    auto fetch = [&] {
        const auto lists = store_.reminderLists();
        std::vector<const Calendar*> chosen;
        for (const auto& l : lists) chosen.push_back(l.get());
        std::optional<std::vector<std::unique_ptr<const Reminder>>> found;
        bool passed = false;
        const std::uint64_t before = icsReadingSoFar().bytesHanded;
        store_.fetchReminders({ReminderQuery::Kind::all, std::nullopt, std::nullopt}, chosen, [&](auto result) {
            passed = store_.reminderRecordsPassedBound();
            found = std::move(result);
        });
        EXPECT_EQ((icsReadingSoFar().bytesHanded - before) % fileBytes, 0u);
        return std::make_tuple(std::move(found), passed, (icsReadingSoFar().bytesHanded - before) / fileBytes);
    };
    auto [found, passed, filesRead] = fetch();
    EXPECT_TRUE(passed);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(filesRead, 8u);
    for (int i = 10; i < 19; ++i) fs::remove(dir_ / "calendars/a/c" / (std::to_string(i) + ".ics"));
    std::tie(found, passed, filesRead) = fetch();
    EXPECT_FALSE(passed);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 3u);
}

TEST_F(SimCalendarTest, ZonesThatWouldExpandForHoursAreLeftOut) {
    auto zone = [](std::string_view name, std::string_view offset, std::string_view rule) {
        return "BEGIN:VTIMEZONE\r\nTZID:" + std::string(name) + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n" +
               std::string(rule) + "TZOFFSETFROM:" + std::string(offset) + "\r\nTZOFFSETTO:" + std::string(offset) +
               "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    };
    auto event = [](std::string_view zone) {
        return "BEGIN:VEVENT\r\nUID:" + std::string(zone) + "\r\nSUMMARY:" + std::string(zone) + "\r\nDTSTART;TZID=" +
               std::string(zone) + ":20270105T100000\r\nEND:VEVENT\r\n";
    };
    // libical expands a zone's rules from their start; by the second that
    // took hours. Such a zone is left out: its name resolves through the
    // system's zone database, or else the time is local (Berlin here).
    write("calendars/a/c/zones.ics",
          "BEGIN:VCALENDAR\r\n" + zone("Fixed", "+0300", "") +
              zone("US/Eastern", "+0100", "RRULE:FREQ=SECONDLY\r\n") +
              zone("Nowhere", "+0500", "RRULE:FREQ=YEARLY;BYHOUR=1,2,3;BYMINUTE=1,2,3;BYSECOND=1,2,3\r\n") +
              event("Fixed") + event("US/Eastern") + event("Nowhere") + "END:VCALENDAR\r\n");
    EXPECT_EQ(lines("2027-01-05T00:00:00Z", "2027-01-06T00:00:00Z"),
              (std::vector<std::string>{
                  "2027-01-05T07:00:00Z 2027-01-05T07:00:00Z Fixed",
                  "2027-01-05T09:00:00Z 2027-01-05T09:00:00Z Nowhere",
                  "2027-01-05T15:00:00Z 2027-01-05T15:00:00Z US/Eastern",
              }));
}

TEST_F(SimCalendarTest, ATzidAloneNamesTheSystemsZone) {
    // A TZID with no VTIMEZONE is the zone of the system's zoneinfo, as a Mac
    // reads its own zone data (tools/zone-check compares every zone and year
    // with Python's zoneinfo); libical's reading of the same files put these
    // an hour off.
    const std::pair<const char*, const char*> cases[] = {
        {"TZID=Asia/Jerusalem:20130701T120000", "2013-07-01T09:00:00Z"},
        {"TZID=Asia/Tehran:20190701T120000", "2019-07-01T07:30:00Z"},
        {"TZID=America/Sao_Paulo:20141201T120000", "2014-12-01T14:00:00Z"},
        {"TZID=Europe/Berlin:21340915T090000", "2134-09-15T07:00:00Z"},
    };
    for (const auto& [dtstart, start] : cases) {
        ics("calendars/a/c/z.ics", std::string("BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:z\r\nDTSTART;") + dtstart +
                                       "\r\nEND:VEVENT\r\n");
        const std::string day = std::string(start).substr(0, 10);
        EXPECT_EQ(lines(day + "T00:00:00Z", day + "T23:59:59Z"),
                  (std::vector<std::string>{std::string(start) + " " + start + " z"}))
            << dtstart;
    }
}

TEST_F(SimCalendarTest, OffsetsOutsideTheRfcsMakeAVtimezoneUnused) {
    // RFC 5545 writes an offset's hours from 00 to 23; libical reads any
    // digits, and a zone of +99 hours put its event days away from what it
    // says, outside the span a search looks at for it. Such a VTIMEZONE is
    // not used: its TZID names the system's zone of that name, else the time
    // is local (Berlin here, summer: +02:00). Each event is found at the same
    // instant by a wide query and by one of its minute.
    struct Case {
        const char* tzid;
        const char* from;  // TZOFFSETFROM
        const char* to;    // TZOFFSETTO
        const char* start;
    };
    const Case cases[] = {
        {"Custom", "+2300", "+2300", "2026-05-31T11:00:00Z"},
        {"Custom", "-2359", "-2359", "2026-06-02T09:59:00Z"},
        {"Custom", "+9900", "+9900", "2026-06-01T08:00:00Z"},
        {"Custom", "+0100", "+2400", "2026-06-01T08:00:00Z"},
        {"Custom", "-9900", "+0100", "2026-06-01T08:00:00Z"},
        {"Europe/Athens", "+9900", "+9900", "2026-06-01T07:00:00Z"},
    };
    for (const Case& c : cases) {
        ics("calendars/a/c/z.ics", vtimezone(c.tzid, std::string("BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:") +
                                                         c.from + "\r\nTZOFFSETTO:" + c.to + "\r\nEND:STANDARD\r\n") +
                                       "BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:z\r\nDTSTART;TZID=" + c.tzid +
                                       ":20260601T100000\r\nEND:VEVENT\r\n");
        const std::string at = c.start;
        const std::vector<std::string> expected = {at + " " + at + " z"};
        EXPECT_EQ(lines("2026-05-01T00:00:00Z", "2026-07-01T00:00:00Z"), expected) << c.tzid << " " << c.to;
        const Date start = *calendar::parseDate(at);
        EXPECT_EQ(lines(at, calendar::dateText(start + std::chrono::minutes(1)).view()), expected)
            << c.tzid << " " << c.to;
    }
}

TEST_F(SimCalendarTest, EachTimeZoneIsChargedOnceAQuery) {
    // A vdir calendar holds one event per file, each with its own copy of its
    // zones: the same VTIMEZONE text, like a zone of the database, costs its
    // expansion once a query, and one past the budget is not used.
    const auto owner = std::make_shared<const SimCalendar>("a/c", "C", "a", nullptr, "/nowhere");
    auto file = [](std::string_view zones, std::string_view tzid) {
        return "BEGIN:VCALENDAR\r\n" + std::string(zones) + "BEGIN:VEVENT\r\nUID:" + std::string(tzid) +
               "\r\nDTSTART;TZID=" + std::string(tzid) + ":20260601T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const std::string athens = file("", "Europe/Athens");  // 07:00Z
    const std::string own = file(vtimezone("Custom", "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                                     "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"),
                                 "Custom");  // 05:00Z
    // The same rules under other names are the same zone.
    const std::string renamed = file(vtimezone("Other", "BEGIN:STANDARD\r\nTZNAME:X\r\nDTSTART:19700101T000000\r\n"
                                                        "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"),
                                     "Other");
    auto starts = [&](IcsBudget& budget, std::initializer_list<const std::string*> files) {
        std::vector<std::unique_ptr<const Event>> events;
        for (const std::string* text : files)
            appendIcsEvents(IcsSource{*text, "f.ics", owner, {}}, *calendar::parseDate("2026-06-01T00:00:00Z"),
                            *calendar::parseDate("2026-06-02T00:00:00Z"), budget, events);
        std::vector<std::string> out;
        for (const auto& e : events) out.emplace_back(calendar::dateText(e->startDate()).view());
        return out;
    };
    auto costOf = [&](const std::string& text) {
        IcsBudget budget;
        starts(budget, {&text});
        return IcsBudget{}.zoneChanges - budget.zoneChanges;
    };
    const std::int64_t athensCost = costOf(athens), ownCost = costOf(own);
    EXPECT_GT(athensCost, 0);
    EXPECT_GT(ownCost, 0);

    IcsBudget enough;
    enough.zoneChanges = athensCost + ownCost;
    EXPECT_EQ(starts(enough, {&athens, &own, &athens, &renamed}),
              (std::vector<std::string>{"2026-06-01T07:00:00Z", "2026-06-01T05:00:00Z", "2026-06-01T07:00:00Z",
                                        "2026-06-01T05:00:00Z"}));
    EXPECT_EQ(enough.zoneChanges, 0);
    EXPECT_FALSE(enough.passed());
    // One short: the zone named second is not used, and its times are local
    // (Berlin: 08:00Z), which makes the answer too large.
    IcsBudget shortOfOne;
    shortOfOne.zoneChanges = athensCost + ownCost - 1;
    EXPECT_EQ(starts(shortOfOne, {&athens, &own, &athens, &renamed}),
              (std::vector<std::string>{"2026-06-01T07:00:00Z", "2026-06-01T08:00:00Z", "2026-06-01T07:00:00Z",
                                        "2026-06-01T08:00:00Z"}));
    EXPECT_TRUE(shortOfOne.passed());
}

TEST_F(SimCalendarTest, AFreedZonesOffsetsAreNeverTakenForAnothers) {
    // Each query sets up its file's zone and frees it at its end, so the
    // next zone is likely set up where the last one was; the offsets
    // remembered for a zone (by its address) must not answer for the next.
    const auto owner = std::make_shared<const SimCalendar>("a/c", "C", "a", nullptr, "/nowhere");
    for (int hours = 1; hours <= 12; ++hours) {
        char offset[8];
        std::snprintf(offset, sizeof offset, "+%02d00", hours);
        const std::string text =
            "BEGIN:VCALENDAR\r\n" +
            vtimezone("Custom", std::string("BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:") + offset +
                                    "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\n") +
            "BEGIN:VEVENT\r\nUID:x\r\nDTSTART;TZID=Custom:25000601T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        IcsBudget budget;  // no cache: the zone is freed with the budget
        std::vector<std::unique_ptr<const Event>> events;
        appendIcsEvents(IcsSource{text, "f.ics", owner, {}}, *calendar::parseDate("2500-06-01T00:00:00Z"),
                        *calendar::parseDate("2500-06-02T00:00:00Z"), budget, events);
        ASSERT_EQ(events.size(), 1u) << offset;
        char expected[32];
        std::snprintf(expected, sizeof expected, "2500-06-01T%02d:00:00Z", 12 - hours);
        EXPECT_EQ(calendar::dateText(events[0]->startDate()).view(), expected) << offset;
    }
}

TEST_F(SimCalendarTest, AZoneKeptForLaterQueriesIsChargedToEachAsIfSetUpThen) {
    // The store keeps the zones it has set up (IcsZoneCache) after their
    // files are gone; a later query charges its budget as a first one does,
    // so its answer does not depend on what came before.
    const auto owner = std::make_shared<const SimCalendar>("a/c", "C", "a", nullptr, "/nowhere");
    const std::string own = "BEGIN:VCALENDAR\r\n" +
                            vtimezone("Custom", "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                                "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n") +
                            "BEGIN:VEVENT\r\nUID:x\r\nDTSTART;TZID=Custom:20260601T100000\r\nEND:VEVENT\r\n"
                            "END:VCALENDAR\r\n";
    auto start = [&](IcsBudget& budget) {
        std::vector<std::unique_ptr<const Event>> events;
        appendIcsEvents(IcsSource{own, "f.ics", owner, {}}, *calendar::parseDate("2026-06-01T00:00:00Z"),
                        *calendar::parseDate("2026-06-02T00:00:00Z"), budget, events);
        return events.size() == 1 ? std::string(calendar::dateText(events[0]->startDate()).view()) : "";
    };
    const auto cache = std::make_shared<IcsZoneCache>();
    IcsBudget fresh;
    EXPECT_EQ(start(fresh), "2026-06-01T05:00:00Z");
    const std::int64_t cost = IcsBudget{}.zoneChanges - fresh.zoneChanges;
    IcsBudget first(cache);
    EXPECT_EQ(start(first), "2026-06-01T05:00:00Z");
    EXPECT_EQ(first.zoneChanges, fresh.zoneChanges);
    EXPECT_EQ(cache->size(), 1u);
    // Each query after the zone is kept answers and spends as one without
    // the cache: {budget of zone changes, start}.
    const std::pair<std::int64_t, std::string> cases[] = {
        {cost, "2026-06-01T05:00:00Z"},
        {cost - 1, "2026-06-01T08:00:00Z"},  // not used: local (Berlin)
        {0, "2026-06-01T08:00:00Z"},
        {cost, "2026-06-01T05:00:00Z"},
    };
    for (const auto& [changes, expected] : cases) {
        IcsBudget kept(cache), alone;
        kept.zoneChanges = alone.zoneChanges = changes;
        EXPECT_EQ(start(kept), expected) << changes;
        EXPECT_EQ(start(alone), expected) << changes;
        EXPECT_EQ(kept.zoneChanges, alone.zoneChanges) << changes;
    }
    EXPECT_EQ(cache->size(), 1u);
}

TEST_F(SimCalendarTest, ParticipantsAndTheCurrentUser) {
    write("system.json", R"({"calendar":{"me":["me@example.com","urn:uuid:ABC"]}})");
    ics("calendars/a/c/p.ics",
        "BEGIN:VEVENT\r\nUID:p\r\nSUMMARY:people\r\nDTSTART:20260101T100000Z\r\n"
        "ORGANIZER;CN=Boss:mailto:boss@example.com\r\n"
        "ATTENDEE;CN=\"Doe, Jane\";PARTSTAT=NEEDS-ACTION:MAILTO:Me@Example.COM\r\n"
        "ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@example.com\r\n"
        "ATTENDEE;PARTSTAT=DECLINED:urn:uuid:abc\r\n"
        "ATTENDEE;PARTSTAT=TENTATIVE:mailto:t@example.com\r\n"
        "ATTENDEE;PARTSTAT=DELEGATED:mailto:d@example.com\r\n"
        "ATTENDEE;PARTSTAT=COMPLETED:mailto:c@example.com\r\n"
        "ATTENDEE;PARTSTAT=IN-PROCESS:mailto:i@example.com\r\n"
        "ATTENDEE;PARTSTAT=X-LATER:mailto:x@example.com\r\n"
        "ATTENDEE:mailto:notme@example.com.evil\r\n"
        "END:VEVENT\r\n");
    const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
    ASSERT_EQ(events.size(), 1u);
    const Event& e = *events[0];
    EXPECT_EQ(e.organizer()->name(), "Boss");
    EXPECT_FALSE(e.organizer()->isCurrentUser());
    using PS = ParticipantStatus;
    const std::tuple<std::optional<std::string_view>, std::string_view, PS, bool> expected[] = {
        {"Doe, Jane", "MAILTO:Me@Example.COM", PS::pending, true},
        {std::nullopt, "mailto:a@example.com", PS::accepted, false},
        {std::nullopt, "urn:uuid:abc", PS::declined, true},
        {std::nullopt, "mailto:t@example.com", PS::tentative, false},
        {std::nullopt, "mailto:d@example.com", PS::delegated, false},
        {std::nullopt, "mailto:c@example.com", PS::completed, false},
        {std::nullopt, "mailto:i@example.com", PS::inProcess, false},
        {std::nullopt, "mailto:x@example.com", PS::unknown, false},
        {std::nullopt, "mailto:notme@example.com.evil", PS::unknown, false},
    };
    ASSERT_EQ(e.attendeeCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& [name, url, status, me] = expected[i];
        EXPECT_EQ(e.attendee(i).name(), name) << i;
        EXPECT_EQ(e.attendee(i).url(), url) << i;
        EXPECT_EQ(e.attendee(i).status(), status) << i;
        EXPECT_EQ(e.attendee(i).isCurrentUser(), me) << i;
    }
}

TEST_F(SimCalendarTest, ParticipantRolesAndKinds) {
    ics("calendars/a/c/r.ics",
        "BEGIN:VEVENT\r\nUID:r\r\nDTSTART:20260101T100000Z\r\n"
        "ORGANIZER;CN=Boss:mailto:boss@example.com\r\n"
        "ATTENDEE;ROLE=CHAIR;CUTYPE=INDIVIDUAL:mailto:chair@example.com\r\n"
        "ATTENDEE;ROLE=REQ-PARTICIPANT;CUTYPE=ROOM:mailto:room@example.com\r\n"
        "ATTENDEE;ROLE=opt-participant;CUTYPE=resource:mailto:beamer@example.com\r\n"
        "ATTENDEE;ROLE=NON-PARTICIPANT;CUTYPE=GROUP:mailto:list@example.com\r\n"
        "ATTENDEE;ROLE=X-OBSERVER;CUTYPE=UNKNOWN:mailto:x@example.com\r\n"
        "ATTENDEE;CUTYPE=X-ROBOT:mailto:robot@example.com\r\n"
        "ATTENDEE:mailto:plain@example.com\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20260101T110000Z\r\n"
        "ORGANIZER;ROLE=CHAIR;CUTYPE=ROOM:mailto:boss@example.com\r\n"
        "END:VEVENT\r\n");
    const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
    ASSERT_EQ(events.size(), 2u);
    using Role = ParticipantRole;
    using Kind = ParticipantType;
    // An attendee without ROLE is required, one with a role libical does not
    // know too (RFC 5545's defaults); without CUTYPE it is a person, and with
    // a kind not known its kind is unknown.
    const std::pair<Role, Kind> expected[] = {
        {Role::chair, Kind::person},          {Role::required, Kind::room},  {Role::optional, Kind::resource},
        {Role::nonParticipant, Kind::group}, {Role::required, Kind::unknown}, {Role::required, Kind::unknown},
        {Role::required, Kind::person},
    };
    const Event& e = *events[0];
    ASSERT_EQ(e.attendeeCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(e.attendee(i).role(), expected[i].first) << i;
        EXPECT_EQ(e.attendee(i).type(), expected[i].second) << i;
    }
    // An organizer has no role unless it says one.
    EXPECT_EQ(e.organizer()->role(), Role::unknown);
    EXPECT_EQ(e.organizer()->type(), Kind::person);
    EXPECT_EQ(events[1]->organizer()->role(), Role::chair);
    EXPECT_EQ(events[1]->organizer()->type(), Kind::room);
}

TEST_F(SimCalendarTest, EventStatusAndAvailability) {
    using A = EventAvailability;
    const struct {
        const char* properties;
        EventStatus status;
        EventAvailability availability;
    } cases[] = {
        {"", EventStatus::none, A::busy},
        {"STATUS:CONFIRMED\r\nTRANSP:OPAQUE\r\n", EventStatus::confirmed, A::busy},
        {"STATUS:TENTATIVE\r\n", EventStatus::tentative, A::busy},
        {"STATUS:cancelled\r\nTRANSP:TRANSPARENT\r\n", EventStatus::canceled, A::free},
        {"STATUS:NEEDS-ACTION\r\n", EventStatus::none, A::busy},  // a task's status
        {"STATUS:X-POSTPONED\r\n", EventStatus::none, A::busy},
        // Outlook's free/busy status tells what TRANSP cannot, and wins.
        {"TRANSP:OPAQUE\r\nX-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE\r\n", EventStatus::none, A::tentative},
        {"TRANSP:OPAQUE\r\nX-MICROSOFT-CDO-BUSYSTATUS:OOF\r\n", EventStatus::none, A::unavailable},
        {"TRANSP:OPAQUE\r\nX-MICROSOFT-CDO-BUSYSTATUS:free\r\n", EventStatus::none, A::free},
        {"TRANSP:TRANSPARENT\r\nX-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\n", EventStatus::none, A::busy},
        {"TRANSP:TRANSPARENT\r\nX-MICROSOFT-CDO-BUSYSTATUS:WORKINGELSEWHERE\r\n", EventStatus::none, A::free},
        {"X-MICROSOFT-CDO-INTENDEDSTATUS:FREE\r\n", EventStatus::none, A::busy},
    };
    for (const auto& c : cases) {
        ics("calendars/a/c/s.ics", std::string("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20260101T100000Z\r\n") +
                                       c.properties + "END:VEVENT\r\n");
        const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
        ASSERT_EQ(events.size(), 1u) << c.properties;
        EXPECT_EQ(events[0]->status(), c.status) << c.properties;
        EXPECT_EQ(events[0]->availability(), c.availability) << c.properties;
    }
}

TEST_F(SimCalendarTest, AnOccurrenceCancelledAloneKeepsTheSeriesConfirmed) {
    ics("calendars/a/c/weekly.ics",
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:weekly\r\nSTATUS:CONFIRMED\r\nDTSTART:20260105T100000Z\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:w\r\nSUMMARY:weekly\r\nSTATUS:CANCELLED\r\nTRANSP:TRANSPARENT\r\n"
        "RECURRENCE-ID:20260112T100000Z\r\nDTSTART:20260112T100000Z\r\nEND:VEVENT\r\n");
    std::vector<std::pair<EventStatus, EventAvailability>> seen;
    for (const auto& e : query("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"))
        seen.emplace_back(e->status(), e->availability());
    EXPECT_EQ(seen, (std::vector<std::pair<EventStatus, EventAvailability>>{
                        {EventStatus::confirmed, EventAvailability::busy},
                        {EventStatus::canceled, EventAvailability::free},
                        {EventStatus::confirmed, EventAvailability::busy}}));
}

TEST_F(SimCalendarTest, FilesThatDoNotParseAreSkipped) {
    write("calendars/a/c/broken.ics", "this is not iCalendar\n\xff\xfe");
    write("calendars/a/c/bare.ics", "BEGIN:VEVENT\r\nUID:q\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n");
    write("calendars/a/c/notes.txt", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    ics("calendars/a/c/good.ics",
        "BEGIN:VEVENT\r\nUID:g\r\nSUMMARY:caf\xc3\xa9 \xff ok\r\nLOCATION:Room\\, 1\r\nDESCRIPTION:a\\nb\r\n"
        "URL:https://example.com/e?x=1\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nDTSTART:20260101T110000Z\r\nEND:VEVENT\r\n");
    const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->title(), "caf\xc3\xa9 \xef\xbf\xbd ok");
    EXPECT_EQ(events[0]->location(), "Room, 1");
    EXPECT_EQ(events[0]->notes(), "a\nb");
    EXPECT_EQ(events[0]->url(), "https://example.com/e?x=1");
    // Without a UID: no external identifier, and an identifier of its own.
    EXPECT_EQ(events[1]->externalIdentifier(), std::nullopt);
    EXPECT_EQ(events[1]->identifier(), "a/c:good.ics#2");
    EXPECT_EQ(events[1]->title(), std::nullopt);
    EXPECT_EQ(events[1]->location(), std::nullopt);
    EXPECT_EQ(events[1]->organizer(), nullptr);
    EXPECT_EQ(events[1]->attendeeCount(), 0u);
}

TEST_F(SimCalendarTest, ANulByteIsReplacedAndTheRestOfTheFileRead) {
    using namespace std::string_literals;
    ics("calendars/a/c/nul.ics",
        "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:a\0b\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:after\r\nDTSTART:20260101T110000Z\r\nEND:VEVENT\r\n"s);
    EXPECT_EQ(lines("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
              (std::vector<std::string>{"2026-01-01T10:00:00Z 2026-01-01T10:00:00Z a\xef\xbf\xbd" "b",
                                        "2026-01-01T11:00:00Z 2026-01-01T11:00:00Z after"}));
}

TEST_F(SimCalendarTest, LongLinesAreReadWhole) {
    // libical is handed a line in pieces; a line of any length, with or
    // without its carriage return, comes out whole, and the next one after it.
    for (const char* end : {"\r\n", "\n"}) {
        const std::string description(300000, 'd');
        ics("calendars/a/c/long.ics", std::string("BEGIN:VEVENT\r\nUID:1\r\nDTSTART:20260101T100000Z\r\nDESCRIPTION:") +
                                          description + end + "SUMMARY:after" + end + "END:VEVENT\r\n");
        const auto events = query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z");
        ASSERT_EQ(events.size(), 1u) << "line end " << (end[0] == '\r' ? "CRLF" : "LF");
        EXPECT_EQ(events[0]->notes(), description);
        EXPECT_EQ(events[0]->title(), "after");
    }
}

TEST_F(SimCalendarTest, EveryChangeIsSeenByTheNextQuery) {
    // Once changes are observed the files' parsed forms are kept between
    // queries; a change made just before a query is still always seen.
    // The watch's thread tells changes for the life of the process, as in the
    // helper, so the store it tells lives as long: made once, never freed
    // (reachable from here), on a loop that takes tasks from any thread.
    struct LockedLoop : test::FakeLoop {
        std::mutex mutex;
        void post(std::function<void()> task) override {
            std::lock_guard lock(mutex);
            FakeLoop::post(std::move(task));
        }
    };
    struct Observed {
        World world;
        LockedLoop loop;
        test::FakeSystem system;
        SimEventStore store{world, loop, system};
    };
    static Observed* const observed = new Observed{World(dir_), {}, {}};
    observed->store.observeChanges([] {});
    auto query = [&](std::string_view from, std::string_view to) {
        const auto calendars = observed->store.calendars();
        std::vector<const Calendar*> all;
        for (const auto& c : calendars) all.push_back(c.get());
        return observed->store.events(*calendar::parseDate(from), *calendar::parseDate(to), all);
    };
    auto event = [](int i) {
        return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nSUMMARY:v" + std::to_string(i) +
               "\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& e : query("2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"))
            out.emplace_back(std::string(e->calendar()->identifier()) + " " + std::string(e->title().value_or("")));
        return out;
    };
    using Lines = std::vector<std::string>;
    const fs::path file = dir_ / "calendars/a/c/e.ics";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << event(0);
    ASSERT_EQ(titles(), Lines{"a/c v0"});
    for (int i = 1; i <= 40; ++i) {
        {  // written in place, the same length every time
            std::ofstream(file, std::ios::binary) << event(1000 + i);
            EXPECT_EQ(titles(), Lines{"a/c v" + std::to_string(1000 + i)}) << "in place " << i;
        }
        {  // replaced by a rename
            std::ofstream(dir_ / "calendars/a/c/.new", std::ios::binary) << event(2000 + i);
            fs::rename(dir_ / "calendars/a/c/.new", file);
            EXPECT_EQ(titles(), Lines{"a/c v" + std::to_string(2000 + i)}) << "renamed " << i;
        }
        {  // deleted, then back
            fs::remove(file);
            EXPECT_EQ(titles(), Lines{}) << "deleted " << i;
            std::ofstream(file, std::ios::binary) << event(3000 + i);
            EXPECT_EQ(titles(), Lines{"a/c v" + std::to_string(3000 + i)}) << "written again " << i;
        }
        {  // a calendar folder added, then removed
            const fs::path other = dir_ / "calendars/b" / std::to_string(i);
            fs::create_directories(other);
            std::ofstream(other / "e.ics", std::ios::binary) << event(4000 + i);
            EXPECT_EQ(titles(), (Lines{"a/c v" + std::to_string(3000 + i), "b/" + std::to_string(i) + " v" +
                                                                              std::to_string(4000 + i)}))
                << "folder added " << i;
            fs::remove_all(dir_ / "calendars/b");
            EXPECT_EQ(titles(), Lines{"a/c v" + std::to_string(3000 + i)}) << "folder removed " << i;
        }
        {  // a calendar folder renamed, then a file in it written
            fs::rename(dir_ / "calendars/a/c", dir_ / "calendars/a/d");
            EXPECT_EQ(titles(), Lines{"a/d v" + std::to_string(3000 + i)}) << "folder renamed " << i;
            std::ofstream(dir_ / "calendars/a/d/e.ics", std::ios::binary) << event(5000 + i);
            EXPECT_EQ(titles(), Lines{"a/d v" + std::to_string(5000 + i)}) << "written after the rename " << i;
            fs::rename(dir_ / "calendars/a/d", dir_ / "calendars/a/c");
            std::ofstream(file, std::ios::binary) << event(3000 + i);
        }
    }
}

TEST(KeptCalendars, KeepsWatchedFilesWithinTheBoundAndDropsChangedOnes) {
    test::TempDir temp;
    const fs::path dir = temp.dir / "calendars";
    fs::create_directories(dir / "a/c");
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n";
    for (const char* name : {"1.ics", "2.ics", "3.ics"}) std::ofstream(dir / "a/c" / name, std::ios::binary) << text;
    fs::create_symlink(dir / "a/c/1.ics", dir / "a/c/link.ics");
    const std::size_t one = ParsedIcs::parse(text)->memoryBytes();
    KeptCalendars kept(3 * one);  // room for three
    kept.watch(watchTree(dir, [] {}));
    auto readAll = [&] {
        kept.refresh();
        const auto calendars = kept.calendars(dir);
        EXPECT_EQ(calendars.size(), 1u);
        std::vector<std::shared_ptr<ParsedIcs>> out;
        for (const auto& file : kept.files(*calendars.at(0))) out.push_back(kept.parsed(file, 1 << 20));
        return out;
    };
    const auto first = readAll();  // 1, 2, 3, link
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(kept.parsedFiles(), 3u);  // the link is never kept
    const auto second = readAll();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(second[i], first[i]) << i;
    EXPECT_NE(second[3], first[3]);
    // A change drops its file.
    std::ofstream(dir / "a/c/3.ics", std::ios::binary) << text;
    const auto third = readAll();
    EXPECT_EQ(third[1], second[1]);
    EXPECT_NE(third[2], second[2]);
    // A fourth file: the least recently read (1.ics) makes room.
    std::ofstream(dir / "a/c/4.ics", std::ios::binary) << text;
    const auto fourth = readAll();  // 1, 2, 3, 4, link
    ASSERT_EQ(fourth.size(), 5u);
    EXPECT_EQ(kept.parsedFiles(), 3u);
    EXPECT_EQ(kept.parsedBytes(), 3 * one);
    EXPECT_EQ(fourth[2], third[2]);
    EXPECT_NE(readAll()[0], fourth[0]);
}

TEST(CalendarSettings, ReadsTheCalendarKey) {
    using A = AuthorizationStatus;
    auto read = [](std::string_view text) { return calendarSettings(json::parse(text).as_object()); };
    const auto defaults = read("{}");
    EXPECT_EQ(defaults.authorization, A::fullAccess);
    EXPECT_EQ(defaults.becomes, A::denied);
    EXPECT_EQ(defaults.answerAfter.count(), 0);
    EXPECT_TRUE(defaults.me.empty());
    const auto s = read(R"({"calendar":{"authorization":"notDetermined",
        "onRequest":{"becomes":"writeOnly","afterMs":250},"me":["a@b.c",7,"d@e.f"]}})");
    EXPECT_EQ(s.authorization, A::notDetermined);
    EXPECT_EQ(s.becomes, A::writeOnly);
    EXPECT_EQ(s.answerAfter.count(), 250);
    EXPECT_EQ(s.me, (std::vector<std::string>{"a@b.c", "d@e.f"}));
    EXPECT_EQ(read(R"({"calendar":{"authorization":9,"onRequest":{"becomes":3.0}}})").authorization, A{9});
    EXPECT_EQ(read(R"({"calendar":{"authorization":9,"onRequest":{"becomes":3.0}}})").becomes, A::fullAccess);
    const char* ignored[] = {R"({"calendar":{"authorization":"granted"}})", R"({"calendar":{"authorization":2.5}})",
                             R"({"calendar":{"authorization":null}})", R"({"calendar":"denied"})"};
    for (const char* text : ignored) EXPECT_EQ(read(text).authorization, A::fullAccess) << text;
    EXPECT_EQ(read(R"({"calendar":{"onRequest":{"afterMs":-5}}})").answerAfter.count(), 0);

    json::object system = json::parse(R"({"macOS":"14.5","calendar":{"authorization":"notDetermined","me":[]}})").as_object();
    setAuthorization(system, A::denied);
    EXPECT_EQ(system, json::parse(R"({"macOS":"14.5","calendar":{"authorization":"denied","me":[]}})"));
    setAuthorization(system, A{12});
    EXPECT_EQ(system.at("calendar").at("authorization"), 12);
    json::object empty;
    setAuthorization(empty, A::fullAccess);
    EXPECT_EQ(empty, json::parse(R"({"calendar":{"authorization":"fullAccess"}})"));
}

}  // namespace
}  // namespace nh::sim
