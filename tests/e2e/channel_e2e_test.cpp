// The channel and the dispatcher, end to end over pipes.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <thread>

namespace nh::e2e {
namespace {

const json::object kHello{{"id", 1}, {"type", "hello"}};

TEST(Channel, AnswersHelloAndExitsCleanly) {
    TempWorld world;
    world.writeSystem({{"macOS", "14.5"}});
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request(kHello),
              (json::object{{"id", 1}, {"result", {{"version", 1}, {"micWatch", true}}}}));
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

}  // namespace
}  // namespace nh::e2e
