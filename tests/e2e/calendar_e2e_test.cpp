// The calendar requests end to end, on small worlds of real iCalendar files.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace nh::e2e {
namespace {

json::object readJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str()).as_object();
}

json::object eventsRequest(json::value id, const char* from, const char* to) {
    return {{"id", std::move(id)}, {"type", "calendar.events"}, {"from", from}, {"to", to}};
}

// The next `n` messages, in any order.
std::set<std::string> nextMessages(HelperProcess& helper, int n) {
    std::set<std::string> out;
    for (int i = 0; i < n; ++i) out.insert(json::serialize(helper.readMessage()));
    return out;
}

TEST(CalendarE2e, ASlowAnswerComesAfterLaterRequestsAndIsRemembered) {
    TempWorld world;
    world.writeSystem(json::parse(R"({"macOS":"14.5","calendar":{"authorization":"notDetermined",
        "onRequest":{"becomes":"fullAccess","afterMs":300}}})").as_object());
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "calendar.status"}}),
              (json::object{{"id", 1}, {"result", "notDetermined"}}));
    EXPECT_EQ(helper.request({{"id", 2}, {"type", "calendar.list"}}), (json::object{{"id", 2}, {"error", "no-access"}}));
    helper.send({{"id", "ask"}, {"type", "calendar.request"}});
    EXPECT_EQ(helper.request({{"id", 3}, {"type", "hello"}}).at("id"), 3);
    // The change of permission is a change of the store.
    EXPECT_EQ(nextMessages(helper, 2), (std::set<std::string>{R"({"push":"calendar.changed"})",
                                                               R"({"id":"ask","result":"fullAccess"})"}));
    EXPECT_EQ(readJsonFile(world.dir() / "system.json").at("calendar").at("authorization"), "fullAccess");
    EXPECT_EQ(helper.request({{"id", 4}, {"type", "calendar.list"}}), (json::object{{"id", 4}, {"result", json::array()}}));
    // Decided now: answered at once, nothing changes.
    EXPECT_EQ(helper.request({{"id", 5}, {"type", "calendar.request"}}), (json::object{{"id", 5}, {"result", "fullAccess"}}));
    EXPECT_TRUE(helper.silentFor(200ms));
    expectCleanExit(helper);
}

TEST(CalendarE2e, EveryRequestGetsItsOwnReply) {
    TempWorld world;
    // The user is asked once and refuses (the default answer).
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"notDetermined","onRequest":{"afterMs":100}}})").as_object());
    HelperProcess helper(world.dir());
    helper.send({{"id", 1}, {"type", "calendar.request"}});
    helper.send({{"id", 2}, {"type", "calendar.request"}});
    EXPECT_EQ(nextMessages(helper, 3),
              (std::set<std::string>{R"({"push":"calendar.changed"})", R"({"id":1,"result":"denied"})",
                                     R"({"id":2,"result":"denied"})"}));
    EXPECT_EQ(helper.request({{"id", 3}, {"type", "calendar.request"}}), (json::object{{"id", 3}, {"result", "denied"}}));
    EXPECT_EQ(helper.request(eventsRequest(4, "2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z")),
              (json::object{{"id", 4}, {"error", "no-access"}}));
    EXPECT_TRUE(helper.silentFor(150ms));
    expectCleanExit(helper);
}

TEST(CalendarE2e, APermissionChangedInTheSystemIsAChangeOfTheStore) {
    TempWorld world;
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"fullAccess"}})").as_object());
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("id"), 1);  // started and watching
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"denied"}})").as_object());
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    EXPECT_EQ(helper.request({{"id", 2}, {"type", "calendar.status"}}).at("result"), "denied");
    // Other settings are no change of the store.
    world.writeSystem(json::parse(R"({"macOS":"13.0","calendar":{"authorization":"denied","me":["a@b.c"]}})").as_object());
    EXPECT_TRUE(helper.silentFor(300ms));
    expectCleanExit(helper);
}

TEST(CalendarE2e, AccessGrantedOutsideTheHelperIsReadOnceTheHostHearsOfIt) {
    // The user grants access in System Settings while the helper runs, with a
    // store made before: the next "calendar.list" after the push sees it.
    TempWorld world;
    world.write("calendars/acct/cal/displayname", "Cal");
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"denied"}})").as_object());
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "calendar.list"}}), (json::object{{"id", 1}, {"error", "no-access"}}));
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"fullAccess"}})").as_object());
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    const auto list = helper.request({{"id", 2}, {"type", "calendar.list"}});
    ASSERT_TRUE(list.contains("result")) << json::serialize(list);
    ASSERT_EQ(list.at("result").as_array().size(), 1u);
    EXPECT_EQ(list.at("result").as_array()[0].at("title"), "Cal");
    expectCleanExit(helper);
}

TEST(CalendarE2e, WriteOnlyAccessReadsNothingFromMacOs14On) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"14.5", R"("writeOnly")", "writeOnly"},
        {"13.6", R"("writeOnly")", "fullAccess"},
        {"14.5", "7", "fullAccess"},  // an unknown raw value
        {"14.5", "1", "restricted"},
    };
    for (const auto& [macOS, authorization, status] : cases) {
        TempWorld world;
        world.write("system.json", std::string(R"({"macOS":")") + macOS + R"(","calendar":{"authorization":)" +
                                       authorization + "}}");
        world.write("calendars/acct/cal/displayname", "Cal");
        HelperProcess helper(world.dir());
        EXPECT_EQ(helper.request({{"id", 1}, {"type", "calendar.status"}}).at("result"), status) << macOS << authorization;
        const bool access = std::string_view(status) == "fullAccess";
        const auto list = helper.request({{"id", 2}, {"type", "calendar.list"}});
        EXPECT_EQ(list.contains("result"), access) << macOS << authorization;
        const auto events = helper.request({{"id", 3}, {"type", "calendar.events"}});  // no range at all
        EXPECT_EQ(events.at("error"), access ? "bad-range" : "no-access");
        expectCleanExit(helper);
    }
}

TEST(CalendarE2e, CalendarsInOrderWithColours) {
    TempWorld world;
    world.write("calendars/iCloud/home/displayname", "Home\n");
    world.write("calendars/iCloud/home/color", "#FF7F00FF\n");
    world.write("calendars/iCloud/Work/displayname", "Work");
    world.write("calendars/iCloud/Work/color", "not a colour");
    world.write("calendars/Google/work/displayname", "Work");
    world.write("calendars/Google/work/color", "#0000ff80");
    world.write("calendars/On My Mac/event.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "calendar.list"}}).at("result"), json::parse(R"([
        {"id":"Google/work","title":"Work","account":"Google","color":"#0000ff"},
        {"id":"On My Mac","title":"On My Mac","account":"","color":null},
        {"id":"iCloud/Work","title":"Work","account":"iCloud","color":null},
        {"id":"iCloud/home","title":"Home","account":"iCloud","color":"#ff7f00"}])"));
    expectCleanExit(helper);
}

TEST(CalendarE2e, RealRecurringEventsWithAnExceptionZonesAndAllDay) {
    TempWorld world;
    world.writeSystem(json::parse(R"({"calendar":{"me":["user01@example.com"]}})").as_object());
    world.copyFromSource("tests/data/caldav-server-tests/23.ics", "calendars/acct/real/23.ics");
    world.copyFromSource("tests/data/caldav-server-tests/7.ics", "calendars/acct/real/7.ics");
    world.write("calendars/acct/real/all-day.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:day\r\n"
                "DTSTART;VALUE=DATE:20281120\r\nSUMMARY:Caf\xc3\xa9 day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    const auto request = eventsRequest("e", "2028-11-19T17:00:00.5+01:00", "2028-11-20T23:30:00Z");
    for (const auto& [tz, dayStart, dayEnd] :
         {std::tuple{"Europe/Berlin", "2028-11-19T23:00:00Z", "2028-11-20T22:59:59Z"},
          std::tuple{"America/New_York", "2028-11-20T05:00:00Z", "2028-11-21T04:59:59Z"}}) {
        HelperProcess helper(world.dir(), {{"TZ", tz}});
        const auto reply = helper.request(request);
        // The occurrence of the 20th was moved to 12:00 New York time on the
        // 19th. The all-day event ends a second before the midnight after its
        // day, as from macOS 13 on (the world's version is 15.0).
        EXPECT_EQ(reply.at("result"), json::parse(std::string(R"([
          {"id":"acct/real:DAFCEADF-A646-4D71-B6A8-E3C090849206","externalId":"DAFCEADF-A646-4D71-B6A8-E3C090849206",
           "calendarId":"acct/real","title":"New Event","start":"2028-11-19T17:00:00Z","end":"2028-11-19T18:00:00Z",
           "allDay":false,"location":null,"url":null,"notes":null,
           "organizer":{"name":"User 01","email":null,"status":"unknown","role":"unknown","kind":"person","me":true},
           "attendees":[{"name":"User 01","email":null,"status":"accepted","role":"required","kind":"person","me":true}],
           "myStatus":"accepted","status":"none","availability":"busy"},
          {"id":"acct/real:day","externalId":"day","calendarId":"acct/real","title":"Café day",
           "start":")") + dayStart + R"(","end":")" + dayEnd + R"(","allDay":true,"location":null,"url":null,
           "notes":null,"organizer":null,"attendees":[],"myStatus":null,"status":"none","availability":"busy"}])")) << tz;
        expectCleanExit(helper);
    }
    // The daily event of 7.ics moves to 20:00 US/Eastern from its third day on.
    HelperProcess helper(world.dir());
    const auto reply = helper.request(eventsRequest(1, "2027-01-01T00:00:00Z", "2027-01-31T00:00:00Z"));
    std::vector<std::string> starts;
    for (const auto& e : reply.at("result").as_array())
        starts.push_back(std::string(e.at("start").as_string()) + " " + std::string(e.at("title").as_string()));
    EXPECT_EQ(starts, (std::vector<std::string>{"2027-01-02T23:00:00Z event 7", "2027-01-03T23:00:00Z event 7",
                                                "2027-01-05T01:00:00Z event 7 changed",
                                                "2027-01-06T01:00:00Z event 7 changed",
                                                "2027-01-07T01:00:00Z event 7 changed"}));
    expectCleanExit(helper);
}

// What a meeting detector needs to tell a meeting from what only looks like
// one: a cancelled meeting, time marked free or out of office, and a room
// among the attendees that is no person. 12.ics is a real server's file with
// STATUS:TENTATIVE.
TEST(CalendarE2e, CancelledFreeAndRoomsAreToldApart) {
    TempWorld world;
    world.copyFromSource("tests/data/caldav-server-tests/12.ics", "calendars/acct/work/12.ics");
    world.write("calendars/acct/work/day.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                "BEGIN:VEVENT\r\nUID:c\r\nSUMMARY:Cancelled\r\nDTSTART:20270108T090000Z\r\nSTATUS:CANCELLED\r\n"
                "END:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:f\r\nSUMMARY:Focus\r\nDTSTART:20270108T100000Z\r\nTRANSP:TRANSPARENT\r\n"
                "END:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:o\r\nSUMMARY:Away\r\nDTSTART:20270108T120000Z\r\nTRANSP:OPAQUE\r\n"
                "X-MICROSOFT-CDO-BUSYSTATUS:OOF\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:m\r\nSUMMARY:Review\r\nDTSTART:20270108T170000Z\r\nSTATUS:CONFIRMED\r\n"
                "ORGANIZER;CN=Ann:mailto:ann@example.com\r\n"
                "ATTENDEE;ROLE=CHAIR:mailto:ann@example.com\r\n"
                "ATTENDEE;ROLE=OPT-PARTICIPANT:mailto:bo@example.com\r\n"
                "ATTENDEE;CUTYPE=ROOM;ROLE=NON-PARTICIPANT;CN=Room 4:mailto:room4@example.com\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n");
    HelperProcess helper(world.dir());
    const auto events = helper.request(eventsRequest(1, "2027-01-08T00:00:00Z", "2027-01-09T00:00:00Z"));
    std::vector<std::string> seen;
    for (const auto& value : events.at("result").as_array()) {
        const json::object& e = value.as_object();
        std::string line = std::string(e.at("title").as_string()) + " " + json::serialize(e.at("status")) + " " +
                           json::serialize(e.at("availability"));
        for (const auto& a : e.at("attendees").as_array())
            line += " " + std::string(a.at("role").as_string()) + "/" + std::string(a.at("kind").as_string());
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(Cancelled "cancelled" "busy")",
                        R"(Focus "none" "free")",
                        R"(Away "none" "unavailable")",
                        R"(event 12 "tentative" "busy")",
                        R"(Review "confirmed" "busy" chair/person optional/person nonParticipant/room)",
                    }));
    expectCleanExit(helper);
}

TEST(CalendarE2e, TimesOnDaysTheClocksChangeNeverDependOnEarlierQueries) {
    TempWorld world;
    auto ics = [](std::string_view event) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n" + std::string(event) +
               "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // In Sydney 02:30 on 5 April 2026 comes twice; the first is 15:30Z.
    world.write("calendars/a/twice/e.ics", ics("UID:twice\r\nDTSTART:20260405T023000\r\nDURATION:PT1H\r\n"));
    world.write("calendars/b/january/e.ics", ics("UID:january\r\nDTSTART:20260101T120000\r\nDURATION:PT1H\r\n"));
    // In Berlin 02:30 on 29 March 2026 does not exist; on the 30th it is 00:30Z.
    world.write("calendars/c/berlin/e.ics",
                ics("UID:daily\r\nDTSTART;TZID=Europe/Berlin:20260327T023000\r\n"
                    "DTEND;TZID=Europe/Berlin:20260327T030000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"));
    HelperProcess helper(world.dir(), {{"TZ", "Australia/Sydney"}});
    auto spans = [&](const char* calendar, const char* from, const char* to) {
        json::object request = eventsRequest(1, from, to);
        request["calendars"] = json::array{calendar};
        const json::object reply = helper.request(request);
        std::vector<std::string> out;
        for (const auto& e : reply.at("result").as_array())
            out.push_back(std::string(e.at("start").as_string()) + " " + std::string(e.at("end").as_string()));
        return out;
    };
    const std::vector<std::string> twice{"2026-04-04T15:30:00Z 2026-04-04T16:30:00Z"};
    EXPECT_EQ(spans("a/twice", "2026-04-04T00:00:00Z", "2026-04-06T00:00:00Z"), twice);
    EXPECT_EQ(spans("b/january", "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"),
              (std::vector<std::string>{"2026-01-01T01:00:00Z 2026-01-01T02:00:00Z"}));
    EXPECT_EQ(spans("a/twice", "2026-04-04T00:00:00Z", "2026-04-06T00:00:00Z"), twice);
    EXPECT_EQ(spans("c/berlin", "2026-03-26T00:00:00Z", "2026-04-01T00:00:00Z"),
              (std::vector<std::string>{
                  "2026-03-27T01:30:00Z 2026-03-27T02:00:00Z", "2026-03-28T01:30:00Z 2026-03-28T02:00:00Z",
                  "2026-03-29T01:30:00Z 2026-03-29T02:00:00Z", "2026-03-30T00:30:00Z 2026-03-30T01:00:00Z",
                  "2026-03-31T00:30:00Z 2026-03-31T01:00:00Z"}));
    expectCleanExit(helper);
}

TEST(CalendarE2e, TenYearsAreAnsweredWholeEachOccurrenceOnce) {
    TempWorld world;
    world.write("calendars/a/c/e.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                "BEGIN:VEVENT\r\nUID:daily\r\nDTSTART:20200101T120000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY\r\n"
                "END:VEVENT\r\n"
                // Across the edge of the store's first four years, 2025-01-01T00:00:00Z.
                "BEGIN:VEVENT\r\nUID:across\r\nDTSTART:20241231T120000Z\r\nDTEND:20250101T120000Z\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
    HelperProcess helper(world.dir(), {{"TZ", "UTC"}});
    const auto events = helper.request(eventsRequest(1, "2021-01-01T00:00:00Z", "2031-01-01T00:00:00Z"))
                            .at("result")
                            .as_array();
    ASSERT_EQ(events.size(), 3652u + 1u);
    std::vector<std::string> starts;
    for (const auto& e : events) {
        if (e.at("id") == "a/c:across") {
            EXPECT_EQ(e.at("start"), "2024-12-31T12:00:00Z");
            continue;
        }
        starts.push_back(std::string(e.at("start").as_string()));
    }
    ASSERT_EQ(starts.size(), 3652u);
    EXPECT_EQ(starts.front(), "2021-01-01T12:00:00Z");
    EXPECT_EQ(starts[1461], "2025-01-01T12:00:00Z");
    EXPECT_EQ(starts.back(), "2030-12-31T12:00:00Z");
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    EXPECT_EQ(std::set<std::string>(starts.begin(), starts.end()).size(), starts.size());
    expectCleanExit(helper);
}

TEST(CalendarE2e, AnAddedFileIsAChangeAndIsReadAtOnce) {
    TempWorld world;
    world.write("calendars/acct/cal/displayname", "Cal");
    HelperProcess helper(world.dir());
    const auto request = eventsRequest(1, "2026-12-01T00:00:00Z", "2026-12-31T00:00:00Z");
    EXPECT_EQ(helper.request(request).at("result"), json::array());
    world.write("calendars/acct/cal/new.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:n\r\n"
                "DTSTART:20261214T090000Z\r\nDTEND:20261214T093000Z\r\nSUMMARY:New\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    const auto events = helper.request(request).at("result").as_array();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("title"), "New");
    expectCleanExit(helper);
}

// Every occurrence repeats its event's texts: a 300 KB note on a rule by the
// minute is 100,000 records of 300 KB over 70 days, 30 GB, which once made
// the helper ask for all of it at once and abort. Past the bound on a
// result's bytes the request is answered "too-large", never a part of the
// list, and the requests behind it are answered as usual.
TEST(CalendarE2e, AReplyPastTheBoundIsTooLarge) {
    TempWorld world;
    world.writeSystem({{"calendar", {{"authorization", "fullAccess"}}}});
    std::string note;
    while (note.size() < 300000) note += "Agenda item. ";
    note += "End.";
    world.write("calendars/work/main/standup.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
                "DTSTART:20270101T000000Z\r\nRRULE:FREQ=MINUTELY\r\nDESCRIPTION:" +
                    note + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    HelperProcess helper(world.dir());
    helper.send(eventsRequest(1, "2027-01-01T00:00:00Z", "2027-03-12T00:00:00Z"));
    EXPECT_EQ(helper.readMessage(30s), (json::object{{"id", 1}, {"error", "too-large"}}));
    // 200 records of the same event, 60 MB, fit.
    helper.send(eventsRequest(2, "2027-01-01T00:00:00Z", "2027-01-01T03:20:00Z"));
    const json::object reply = helper.readMessage(30s);
    ASSERT_TRUE(reply.contains("result")) << reply.at("error");
    EXPECT_EQ(reply.at("result").as_array().size(), 200u);
    EXPECT_TRUE(reply.at("result").as_array().back().at("notes").as_string() == note);
    EXPECT_EQ(helper.request({{"id", 3}, {"type", "hello"}}).at("id"), 3);
    expectCleanExit(helper);
}

TEST(CalendarE2e, TheDemoWorldShowsThisWeek) {
    TempWorld world;
    world.copyFromSource("examples/world", ".");
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "calendar.status"}}).at("result"), "notDetermined");
    helper.send({{"id", 2}, {"type", "calendar.request"}});
    EXPECT_EQ(nextMessages(helper, 2),
              (std::set<std::string>{R"({"push":"calendar.changed"})", R"({"id":2,"result":"fullAccess"})"}));
    const auto calendars = helper.request({{"id", 3}, {"type", "calendar.list"}}).at("result").as_array();
    std::set<std::string> accounts;
    for (const auto& c : calendars) accounts.insert(std::string(c.at("account").as_string()));
    EXPECT_EQ(accounts.size(), 2u);
    const auto week = helper.request(eventsRequest(4, "2026-12-14T00:00:00+01:00", "2026-12-21T00:00:00+01:00"))
                          .at("result")
                          .as_array();
    bool answered = false, allDay = false, accented = false, linked = false;
    for (const auto& e : week) {
        answered |= e.at("myStatus") == "accepted" && e.at("attendees").as_array().size() > 2;
        allDay |= e.at("allDay") == true;
        accented |= e.at("title") == "D\xc3\xaener chez Am\xc3\xa9lie";
        linked |= !e.at("location").is_null() && !e.at("url").is_null() && !e.at("notes").is_null();
    }
    EXPECT_TRUE(answered && allDay && accented && linked);
    expectCleanExit(helper);
}

// A slow calendar store (system.json's "calendar"."queryMs": each of its
// queries takes that long on the store's own thread, as a large account's
// does) delays only the store's requests. With every query taking a minute,
// "hello", "app.windowTitles" and the microphone's push, asked or made after
// three queued searches, all come at once, and no search has been answered;
// once the store is made fast again, the three answers come, in order.
TEST(CalendarE2e, ASlowStoreDelaysNothingElse) {
    TempWorld world;
    world.copyFromSource("examples/world/root", "root");
    world.copyFromSource("examples/world/calendars", "calendars");
    json::object system = readJsonFile(std::filesystem::path(NATIVE_HELPER_SOURCE_DIR) / "examples/world/system.json");
    // system.json is replaced in one step, as the helper may read it at any moment.
    const auto replaceSystem = [&world, &system] {
        world.write("system.json.new", json::serialize(system));
        std::filesystem::rename(world.dir() / "system.json.new", world.dir() / "system.json");
    };
    system["calendar"] = json::object{{"authorization", "fullAccess"}, {"queryMs", 60000}};
    replaceSystem();
    HelperProcess helper(world.dir());

    helper.send({{"id", "watch"}, {"type", "mic.watch"}, {"on", true}});
    EXPECT_EQ(helper.readMessage().at("push"), "mic.changed");
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", "watch"}, {"result", true}}));

    for (int i = 0; i < 3; ++i) helper.send(eventsRequest(i, "2026-01-01T00:00:00Z", "2027-01-01T00:00:00Z"));
    helper.send({{"id", "hello"}, {"type", "hello"}});
    EXPECT_EQ(helper.readMessage().at("id"), "hello");
    helper.send({{"id", "titles"}, {"type", "app.windowTitles"}, {"bundleIds", {"com.example.jotter"}}});
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", "titles"}, {"result", {"Groceries", "Groceries"}}}));
    // The recorder stops: the next poll pushes it.
    system.at("audio").at("processes").as_array().at(2).as_object()["input"] = 0;
    replaceSystem();
    const json::object pushed = helper.readMessage();
    EXPECT_EQ(pushed.at("push"), "mic.changed");
    EXPECT_EQ(pushed.at("processes").as_array().size(), 1u);

    // The store made fast again: the searches are answered, in their order.
    system.at("calendar").as_object()["queryMs"] = 0;
    replaceSystem();
    for (int i = 0; i < 3; ++i) {
        const json::object answer = helper.readMessage(10s);
        EXPECT_EQ(answer.at("id"), i) << "the store's answers keep their order";
        EXPECT_TRUE(answer.contains("result") && answer.at("result").is_array()) << json::serialize(answer);
        if (i == 0) {
            EXPECT_FALSE(answer.at("result").as_array().empty());
        }
    }
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
