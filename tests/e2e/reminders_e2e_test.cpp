// The reminder requests end to end, on worlds of real task files (VTODO).
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace nh::e2e {
namespace {

json::object items(json::value id, json::object arguments = {}) {
    arguments["id"] = std::move(id);
    arguments["type"] = "reminders.items";
    return arguments;
}

// The ids of a reply's records, in order.
std::vector<std::string> ids(const json::object& reply) {
    std::vector<std::string> out;
    for (const auto& r : reply.at("result").as_array()) out.emplace_back(r.at("id").as_string());
    return out;
}

std::string todo(std::string_view lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\n" + std::string(lines) +
           "END:VTODO\r\nEND:VCALENDAR\r\n";
}

// A world of the real task files: one list of tasks alone, and one calendar
// that holds both events and a task.
void realTaskLists(const TempWorld& world) {
    for (const char* file : {"due-pacific.ics", "recurring-timed.ics", "completed.ics"})
        world.copyFromSource(std::string("tests/data/caldav-server-todos/") + file,
                             std::string("calendars/acct/tasks/") + file);
    world.copyFromSource("tests/data/caldav-server-todos/recurring-all-day.ics", "calendars/acct/mixed/todo.ics");
    world.copyFromSource("tests/data/caldav-server-tests/12.ics", "calendars/acct/mixed/12.ics");
    world.write("calendars/acct/mixed/displayname", "Mixed");
    world.copyFromSource("tests/data/caldav-server-tests/12.ics", "calendars/acct/events/12.ics");
}

TEST(RemindersE2e, RealTaskFilesAsAMacReadsThem) {
    TempWorld world;
    realTaskLists(world);
    HelperProcess helper(world.dir());  // in Europe/Berlin
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "reminders.lists"}}).at("result"), json::parse(R"([
        {"id":"acct/mixed","title":"Mixed","account":"acct","color":null},
        {"id":"acct/tasks","title":"tasks","account":"acct","color":null}])"));
    // Every record of every state, ordered by due date, none last. The
    // DURATION beside DUE plays no part; a recurring task is one record, due
    // as DUE says; a DATE is the local midnight of that day.
    EXPECT_EQ(helper.request(items(2, {{"state", "all"}})).at("result"), json::parse(R"([
        {"id":"acct/mixed:12345-67890","externalId":"12345-67890","listId":"acct/mixed","title":"Test","notes":null,
         "url":null,"priority":0,"due":"2008-05-31T22:00:00Z","dueAllDay":true,"completed":false,"completedAt":null,
         "recurring":true},
        {"id":"acct/tasks:12345-67890","externalId":"12345-67890","listId":"acct/tasks","title":"Test","notes":null,
         "url":null,"priority":0,"due":"2008-06-01T12:00:00Z","dueAllDay":false,"completed":false,"completedAt":null,
         "recurring":true},
        {"id":"acct/tasks:uid2-3","externalId":"uid2-3","listId":"acct/tasks","title":"Do something...","notes":null,
         "url":null,"priority":0,"due":"2026-03-24T19:15:00Z","dueAllDay":false,"completed":false,"completedAt":null,
         "recurring":false},
        {"id":"acct/tasks:12345-67890-attendee-reply","externalId":"12345-67890-attendee-reply","listId":"acct/tasks",
         "title":"changed","notes":null,"url":null,"priority":0,"due":null,"dueAllDay":false,"completed":true,
         "completedAt":"2008-06-01T13:00:00Z","recurring":false}])"));

    struct Case {
        json::object arguments;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {{}, {"acct/mixed:12345-67890", "acct/tasks:12345-67890", "acct/tasks:uid2-3"}},
        // Due from the 1st (inclusive, UTC): the all-day task is due at Berlin's midnight before it.
        {{{"from", "2008-06-01T00:00:00Z"}, {"to", "2008-06-01T12:00:01Z"}}, {"acct/tasks:12345-67890"}},
        {{{"from", "2008-05-31T22:00:00Z"}, {"to", "2008-06-01T12:00:00Z"}}, {"acct/mixed:12345-67890"}},
        {{{"lists", {"acct/tasks"}}, {"from", "2026-01-01T00:00:00Z"}}, {"acct/tasks:uid2-3"}},
        {{{"state", "completed"}}, {"acct/tasks:12345-67890-attendee-reply"}},
        {{{"state", "completed"}, {"to", "2008-06-01T13:00:00Z"}}, {}},
        {{{"state", "all"}, {"from", "2008-06-01T12:30:00Z"}, {"to", "2008-06-02T00:00:00Z"}},
         {"acct/tasks:12345-67890-attendee-reply"}},
        {{{"lists", {"acct/events"}}}, {}},
    };
    std::int64_t id = 10;
    for (const Case& c : cases) {
        const auto reply = helper.request(items(id++, c.arguments));
        EXPECT_EQ(ids(reply), c.ids) << json::serialize(c.arguments);
    }
    // The calendar that holds both is still an event calendar.
    const auto events = helper.request({{"id", 3}, {"type", "calendar.events"}, {"calendars", {"acct/mixed"}},
                                        {"from", "2027-01-08T00:00:00Z"}, {"to", "2027-01-09T00:00:00Z"}});
    EXPECT_EQ(events.at("result").as_array().size(), 1u) << json::serialize(events);
    expectCleanExit(helper);
}

TEST(RemindersE2e, FloatingAndAllDayDueDatesAreReadInTheSystemsZone) {
    TempWorld world;
    world.write("calendars/tasks/floating.ics", todo("UID:floating\r\nDUE:20260505T090000\r\n"));
    world.write("calendars/tasks/day.ics", todo("UID:day\r\nDUE;VALUE=DATE:20260505\r\n"));
    world.write("calendars/tasks/utc.ics", todo("UID:utc\r\nDUE:20260505T090000Z\r\n"));
    for (const auto& [tz, day, floating] : {std::tuple{"Europe/Berlin", "2026-05-04T22:00:00Z", "2026-05-05T07:00:00Z"},
                                            std::tuple{"Asia/Tokyo", "2026-05-04T15:00:00Z", "2026-05-05T00:00:00Z"}}) {
        HelperProcess helper(world.dir(), {{"TZ", tz}});
        const auto records = helper.request(items(1)).at("result").as_array();
        ASSERT_EQ(records.size(), 3u) << tz;
        std::map<std::string, std::pair<std::string, bool>> due;
        for (const auto& r : records)
            due[std::string(r.at("id").as_string())] = {std::string(r.at("due").as_string()), r.at("dueAllDay").as_bool()};
        EXPECT_EQ(due["tasks:day"], std::pair(std::string(day), true)) << tz;
        EXPECT_EQ(due["tasks:floating"], std::pair(std::string(floating), false)) << tz;
        EXPECT_EQ(due["tasks:utc"], std::pair(std::string("2026-05-05T09:00:00Z"), false)) << tz;
        expectCleanExit(helper);
    }
}

TEST(RemindersE2e, TheirOwnPermissionAskedAndRemembered) {
    TempWorld world;
    realTaskLists(world);
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"fullAccess"},
        "reminders":{"authorization":"notDetermined","onRequest":{"becomes":"fullAccess","afterMs":200}}})").as_object());
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "reminders.status"}}).at("result"), "notDetermined");
    EXPECT_EQ(helper.request({{"id", 2}, {"type", "reminders.lists"}}), (json::object{{"id", 2}, {"error", "no-access"}}));
    EXPECT_EQ(helper.request(items(3, {{"from", 5}})), (json::object{{"id", 3}, {"error", "no-access"}}));
    // The calendars are read all the same.
    EXPECT_EQ(helper.request({{"id", 4}, {"type", "calendar.list"}}).at("result").as_array().size(), 3u);

    helper.send({{"id", "ask"}, {"type", "reminders.request"}});
    std::set<std::string> messages;
    for (int i = 0; i < 2; ++i) messages.insert(json::serialize(helper.readMessage()));
    EXPECT_EQ(messages, (std::set<std::string>{R"({"push":"calendar.changed"})", R"({"id":"ask","result":"fullAccess"})"}));
    EXPECT_EQ(helper.request({{"id", 5}, {"type", "reminders.lists"}}).at("result").as_array().size(), 2u);
    EXPECT_EQ(ids(helper.request(items(6, {{"state", "completed"}}))),
              (std::vector<std::string>{"acct/tasks:12345-67890-attendee-reply"}));

    // Revoked in the system: a change of the store; the calendar stays.
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"fullAccess"},"reminders":{"authorization":"denied"}})").as_object());
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    EXPECT_EQ(helper.request({{"id", 7}, {"type", "reminders.status"}}).at("result"), "denied");
    EXPECT_EQ(helper.request(items(8)), (json::object{{"id", 8}, {"error", "no-access"}}));
    EXPECT_EQ(helper.request({{"id", 9}, {"type", "calendar.status"}}).at("result"), "fullAccess");
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
