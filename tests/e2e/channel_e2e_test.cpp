// The channel and the dispatcher, end to end over pipes.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <thread>

namespace nh::e2e {
namespace {

const json::object kHello{{"id", 1}, {"type", "hello"}};

TEST(Channel, AnswersHelloAndExitsCleanly) {
    TempWorld world;
    world.writeSystem({{"macOS", "14.5"}});
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request(kHello),
              (json::object{{"id", 1}, {"result", {{"version", 1}, {"micWatch", true}, {"micActive", true}}}}));
    expectCleanExit(helper);
}

TEST(Channel, MicWatchFollowsTheSystemVersion) {
    const std::pair<const char*, bool> cases[] = {{"13.6", false}, {"14.1", false}, {"14.5", true}};
    for (auto [version, expected] : cases) {
        TempWorld world;
        world.writeSystem({{"macOS", version}});
        HelperProcess helper(world.dir());
        EXPECT_EQ(helper.request(kHello).at("result").at("micWatch"), expected) << version;
        expectCleanExit(helper);
    }
    HelperProcess noWorld;  // the empty world is macOS 15.0
    EXPECT_EQ(noWorld.request(kHello).at("result").at("micWatch"), true);
    expectCleanExit(noWorld);
}

TEST(Channel, IgnoresLinesThatAreNotOneObjectAndGoesOn) {
    HelperProcess helper;
    const std::string_view ignored[] = {
        "", "   ", "[1,2]", "42", "\"hello\"", "{\"id\":2,\"type\":\"hello\"",
        "{\"id\":3,\"type\":\"hello\"} {\"id\":4,\"type\":\"hello\"}",
        "{", "  \"id\": 5, \"type\": \"hello\"", "}",  // pretty-printed, line by line
        "{\"id\":6,\"type\":\"hello\",\"n\":1e400}",
        "{\"id\":7,\"type\":\"hello\",\"t\":\"\xff\"}",
        std::string_view("{\"id\":8,\"type\":\"hello\"}\0", 25),
    };
    for (auto line : ignored) helper.sendLine(line);
    helper.sendLine(std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(helper.request(kHello).at("id"), 1);
    EXPECT_TRUE(helper.silentFor(100ms));
    expectCleanExit(helper);
}

TEST(Channel, CrLfEndsALineLikeLf) {
    HelperProcess helper;
    helper.write("{\"id\":\"crlf\",\"type\":\"hello\"}\r\n");
    EXPECT_EQ(helper.readMessage().at("id"), "crlf");
    expectCleanExit(helper);
}

TEST(Channel, EmptyInputExitsAtOnceWithNoOutput) {
    HelperProcess helper;
    EXPECT_EQ(helper.closeAndWait(), 0);
    EXPECT_EQ(helper.readLine(200ms), std::nullopt);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(Channel, EchoesALargeIdWhole) {
    HelperProcess helper;
    json::array id;
    for (int i = 0; i < 20000; ++i) id.emplace_back("element number " + std::to_string(i) + " caf\xc3\xa9");
    const auto reply = helper.request({{"id", id}, {"type", "hello"}});
    EXPECT_EQ(reply.at("id"), id);
    expectCleanExit(helper);
}

TEST(Channel, AnswersEarlyRequestsInOrder) {
    TempWorld world;
    world.writeSystem({{"macOS", "14.5"}});
    HelperProcess helper(world.dir());
    // All written at once, before the helper can have started.
    std::string burst;
    for (int i = 0; i < 200; ++i) burst += "{\"id\":" + std::to_string(i) + ",\"type\":\"hello\"}\n";
    helper.write(burst);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(helper.readMessage().at("id"), i);
    expectCleanExit(helper);
}

TEST(Channel, EveryOtherTypeIsUnknown) {
    HelperProcess helper;
    EXPECT_EQ(helper.request({{"id", 2}, {"type", "no.such.type"}}),
              (json::object{{"id", 2}, {"error", "unknown-type"}}));
    helper.sendLine("{}");
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", nullptr}, {"error", "unknown-type"}}));
    expectCleanExit(helper);
}

TEST(Channel, PushesWhenTheCalendarsChange) {
    TempWorld world;
    world.write("calendars/work/main/displayname", "Work");
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request(kHello).at("id"), 1);  // started and watching
    EXPECT_TRUE(helper.silentFor(150ms));
    world.write("calendars/work/main/added.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    // A new calendar folder is watched as well.
    world.write("calendars/home/family/event.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    std::filesystem::remove(world.dir() / "calendars/work/main/added.ics");
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    expectCleanExit(helper);
}

TEST(Channel, ALastLineWithoutLfIsNotAnswered) {
    HelperProcess helper;
    helper.write("{\"id\":1,\"type\":\"hello\"}\n{\"id\":2,\"type\":\"hello\"}");
    EXPECT_EQ(helper.readMessage().at("id"), 1);
    EXPECT_EQ(helper.closeAndWait(), 0);
    EXPECT_EQ(helper.readLine(100ms), std::nullopt);
    EXPECT_EQ(helper.stderrText(), "");
}

// The ids of the replies the helper writes until it ends; fails the test
// for a line that is not a reply.
std::vector<json::value> replyIdsUntilTheEnd(HelperProcess& helper) {
    std::vector<json::value> ids;
    while (auto line = helper.readLine()) {
        json::error_code ec;
        const json::value message = json::parse(*line, ec);
        const json::object* reply = message.if_object();
        if (ec || !reply || reply->size() != 2 || !(reply->contains("result") || reply->contains("error"))) {
            ADD_FAILURE() << "not a reply: " << *line;
            continue;
        }
        ids.push_back(reply->at("id"));
    }
    return ids;
}

TEST(Channel, AtTheEndOfInputEveryRequestReadIsAnswered) {
    // Requests of every type that answers without a prompt or pushes: all at
    // once but the calendar store's ("calendar.list", "calendar.events"),
    // whose replies come later from the store's thread, in their own order.
    const char* mixed[] = {
        R"("type":"hello")",
        R"("type":"calendar.status")",
        R"("type":"calendar.list")",
        R"("type":"calendar.events","from":"2024-05-01T00:00:00Z","to":"2024-05-08T00:00:00Z")",
        R"("type":"mic.watch","on":false)",
        R"("type":"app.icon","path":"/Applications/None.app")",
        R"("type":"app.setIcon")",
        R"("type":"app.windowTitles","bundleIds":["com.example.none"])",
        R"("type":"no.such.type")",
    };
    const auto requests = [&](int count, bool mixTypes) {
        std::string input;
        for (int i = 0; i < count; ++i)
            input += "{\"id\":" + std::to_string(i) + "," + (mixTypes ? mixed[i % std::size(mixed)] : mixed[0]) + "}\n";
        return input;
    };
    const auto ids = [](int count) {
        std::vector<json::value> list;
        for (int i = 0; i < count; ++i) list.emplace_back(i);
        return list;
    };
    const struct {
        const char* name;
        std::string input;
        std::vector<json::value> ids;
        bool mixTypes;
    } cases[] = {
        {"one", requests(1, false), ids(1), false},
        {"fifty", requests(50, false), ids(50), false},
        {"five thousand", requests(5000, false), ids(5000), false},
        {"mixed types", requests(900, true), ids(900), true},
        {"a partial last line", requests(3, false) + R"({"id":3,"type":"hello"})", ids(3), false},
        {"lines that are no request between", "\n[1]\n" + requests(2, true) + "{\n", ids(2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperProcess helper;
        // Like a shell pipe or subprocess.communicate(): write everything,
        // close, and read the replies meanwhile.
        std::thread writer([&] {
            helper.write(c.input);
            helper.closeInput();
        });
        // Every id once; those answered at once in the order read, and so
        // are the store's among themselves.
        const std::vector<json::value> replied = replyIdsUntilTheEnd(helper);
        std::vector<json::value> atOnce, store, sorted;
        for (const json::value& id : replied) {
            const auto type = std::string_view(mixed[id.as_int64() % std::ssize(mixed)]);
            const bool fromStore = c.mixTypes && (type.find("calendar.list") != type.npos ||
                                                  type.find("calendar.events") != type.npos);
            (fromStore ? store : atOnce).push_back(id);
        }
        const auto before = [](const json::value& a, const json::value& b) { return a.as_int64() < b.as_int64(); };
        sorted = replied;
        std::sort(sorted.begin(), sorted.end(), before);
        EXPECT_EQ(sorted, c.ids);
        EXPECT_TRUE(std::is_sorted(atOnce.begin(), atOnce.end(), before));
        EXPECT_TRUE(std::is_sorted(store.begin(), store.end(), before));
        if (!c.mixTypes) {
            EXPECT_EQ(replied, c.ids);
        }
        writer.join();
        EXPECT_EQ(helper.waitForExit(), 0);
        EXPECT_EQ(helper.stderrText(), "");
    }
}

TEST(Channel, AtTheEndOfInputAPermissionPromptIsNotWaitedFor) {
    TempWorld world;
    world.writeSystem(
        {{"calendar", {{"authorization", "notDetermined"}, {"onRequest", {{"becomes", "fullAccess"}, {"afterMs", 86400000}}}}}});
    HelperProcess helper(world.dir());
    helper.write("{\"id\":1,\"type\":\"calendar.request\"}\n{\"id\":2,\"type\":\"hello\"}\n");
    helper.closeInput();
    // The user would answer in a day; the helper ends now, without that reply.
    EXPECT_EQ(replyIdsUntilTheEnd(helper), std::vector<json::value>{2});
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(Channel, TheMicrophoneWatcherEndsTheHelperWhenTheOutputIsClosed) {
    TempWorld world;
    world.writeSystem({{"macOS", "14.5"}});
    HelperProcess helper(world.dir());
    helper.send({{"id", 1}, {"type", "mic.watch"}, {"on", true}});
    EXPECT_EQ(helper.readMessage().at("push"), "mic.changed");
    EXPECT_EQ(helper.readMessage().at("id"), 1);
    // Nobody records, so the watcher has nothing to push; its next poll finds
    // that nobody could hear it either. The input stays open.
    helper.closeOutput();
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

// Started with one of its standard descriptors closed (`<&-`, `>&-`, `2>&-`),
// the helper takes /dev/null for it before it opens anything of its own: the
// world's calendar folder is watched from start-up on (an inotify descriptor)
// and read with libical, whose error output each query quiets by pointing
// standard error elsewhere.
const char kIcs[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:n\r\n"
    "DTSTART:20261214T090000Z\r\nDTEND:20261214T093000Z\r\nSUMMARY:New\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const json::object kEvents{{"id", 2}, {"type", "calendar.events"},
                           {"from", "2026-12-01T00:00:00Z"}, {"to", "2026-12-31T00:00:00Z"}};

void writeCalendarWorld(const TempWorld& world) {
    world.write("calendars/acct/cal/displayname", "Cal");
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"fullAccess"}})").as_object());
}

TEST(Channel, StartedWithInputClosedEndsAtOnceWithStatusZero) {
    TempWorld world;
    writeCalendarWorld(world);
    HelperProcess helper(world.dir(), {}, {.closed = 0});
    // Were the watcher's descriptor its input, this file's name would be read
    // as a request (and the helper would never see its input end).
    world.write("calendars/acct/cal/{\"id\":9,\"type\":\"hello\"}\n", kIcs);
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.readLine(100ms), std::nullopt);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(Channel, StartedWithOutputClosedRunsUntilItsInputEnds) {
    TempWorld world;
    writeCalendarWorld(world);
    HelperProcess helper(world.dir(), {}, {.closed = 1});
    helper.send(kHello);
    helper.send(kEvents);
    world.write("calendars/acct/cal/new.ics", kIcs);  // a push, written nowhere
    helper.send(kHello);
    // Its replies go to /dev/null: no write fails, so it does not end before
    // its input does.
    EXPECT_EQ(helper.waitForExit(300ms), -1);
    expectCleanExit(helper);
}

TEST(Channel, StartedWithErrorClosedKeepsWatchingThroughQuietedQueries) {
    TempWorld world;
    writeCalendarWorld(world);
    HelperProcess helper(world.dir(), {}, {.closed = 2});
    EXPECT_EQ(helper.request(kEvents).at("result"), json::array());
    // The query pointed standard error elsewhere and back; the watcher's
    // descriptor is not among those it touched, so the change is seen.
    world.write("calendars/acct/cal/new.ics", kIcs);
    EXPECT_EQ(helper.readMessage(), (json::object{{"push", "calendar.changed"}}));
    const auto events = helper.request(kEvents).at("result").as_array();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("title"), "New");
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
