// Whatever arrives on the helper's input, it answers what it should, goes on
// with the next request, never writes standard error and ends with status 0.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <thread>

namespace nh::e2e {
namespace {

std::string hello(int id) { return "{\"id\":" + std::to_string(id) + ",\"type\":\"hello\"}\n"; }

// The helper's peak resident set so far (VmHWM), in MiB.
double peakResidentMib(const HelperProcess& helper) {
    if (kSanitized) return 0;  // see kSanitized
    std::ifstream status("/proc/" + std::to_string(helper.pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    ADD_FAILURE() << "no VmHWM";
    return 0;
}

TEST(HostileInput, HugeLinesAreReadWhole) {
    HelperProcess helper;
    const std::string pad(64 << 20, 'x');
    std::thread writer([&] {
        helper.write("{\"id\":1,\"type\":\"hello\",\"pad\":\"" + pad + "\"}\n");
        helper.write(pad + "\n");  // 64 MB that are no JSON at all
        helper.write(hello(2));
    });
    EXPECT_EQ(helper.readMessage(30s).at("id"), 1);
    EXPECT_EQ(helper.readMessage(30s).at("id"), 2);
    writer.join();
    expectCleanExit(helper);
}

TEST(HostileInput, NumbersAtAndPastTheLimits) {
    HelperProcess helper;
    const std::pair<const char*, double> ids[] = {
        {"9223372036854775807", 9223372036854775807.0},   {"-9223372036854775808", -9223372036854775808.0},
        {"9223372036854775808", 9223372036854775808.0},   {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0}, {"-0", 0.0},
        {"1e-400", 0.0},                                   {"1.5e300", 1.5e300},
    };
    for (auto [text, value] : ids) {
        helper.sendLine(std::string("{\"id\":") + text + ",\"type\":\"hello\"}");
        EXPECT_EQ(helper.readMessage().at("id").to_number<double>(), value) << text;
    }
    helper.sendLine("{\"id\":1e400,\"type\":\"hello\"}");
    helper.sendLine("{\"id\":1,\"type\":\"hello\",\"size\":-1e400}");
    helper.write(hello(3));
    EXPECT_EQ(helper.readMessage().at("id"), 3);
    expectCleanExit(helper);
}

// Exponents at and past the extremes of a double and of a 32-bit exponent: a
// number is read whenever its value, as a double, is finite, and its request
// is answered with the id as written; a line holding an infinite one is
// ignored.
TEST(HostileInput, FiniteNumbersAreReadWhateverTheirExponent) {
    HelperProcess helper;
    const std::pair<std::string_view, bool> numbers[] = {
        {"0e1000", true},        {"0.0e1000", true},      {"-0e2147483648", true}, {"1e-400", true},
        {"1e-2147483648", true}, {"-1e-99999999999", true}, {"1e308", true},       {"4.9e-324", true},
        {"1e309", false},        {"-1.8e308", false},     {"1e2147483648", false}, {"1e99999999999", false},
    };
    int marker = 100;
    for (auto [number, finite] : numbers) {
        // As the id, and as an argument beside it.
        const std::string lines[] = {"{\"id\":" + std::string(number) + ",\"type\":\"hello\"}",
                                     "{\"id\":7,\"type\":\"hello\",\"n\":[" + std::string(number) + "]}"};
        for (const auto& line : lines) {
            helper.sendLine(line);
            helper.write(hello(++marker));
            if (finite) {
                const auto reply = helper.readLine();
                ASSERT_TRUE(reply) << line;
                const std::string id = line.find("\"n\"") == std::string::npos ? std::string(number) : "7";
                EXPECT_EQ(reply->rfind("{\"id\":" + id + ",", 0), 0u) << line << " -> " << *reply;
            }
            EXPECT_EQ(helper.readMessage().at("id"), marker) << line;
        }
    }
    expectCleanExit(helper);
}

TEST(HostileInput, NumberIdsADoubleCannotHoldComeBackAsWritten) {
    HelperProcess helper;
    for (const char* text : {"12345678901234567890123", "-9223372036854775809", "18446744073709551616",
                             "1e-400", "2.50", "-0.0", "1E+2", "123456789012345678901234567890.5e-3"}) {
        for (const char* type : {"hello", "no.such.type"}) {
            helper.sendLine(std::string("{\"id\":") + text + ",\"type\":\"" + type + "\"}");
            const auto line = helper.readLine();
            ASSERT_TRUE(line);
            EXPECT_EQ(line->rfind(std::string("{\"id\":") + text + ",", 0), 0u) << *line;
        }
    }
    expectCleanExit(helper);
}

TEST(HostileInput, IdsOfEveryJsonTypeComeBackUnchanged) {
    HelperProcess helper;
    const json::value ids[] = {
        "text",  "",    "caf\xc3\xa9 \"quoted\" \\ /\n\t\x01", 0,       -42,
        2.5,     1e300, true,                                     false,   nullptr,
        json::array{1, "two", nullptr, json::array{}, json::object{}},
        json::object{{"nested", json::object{{"list", json::array{true, 1.5}}}}, {"", ""}},
    };
    for (const auto& id : ids) {
        for (const char* type : {"hello", "no.such.type"}) {
            const auto reply = helper.request({{"id", id}, {"type", type}});
            EXPECT_EQ(reply.at("id"), id) << type;
            EXPECT_EQ(reply.size(), 2u);
        }
    }
    helper.sendLine(R"({"type":"hello"})");
    EXPECT_EQ(helper.readMessage().at("id"), nullptr);
    // Nested 500 deep an id comes back whole; 100,000 deep the line is no request.
    const auto nestedId = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    helper.sendLine("{\"id\":" + nestedId(100000) + ",\"type\":\"hello\"}");
    helper.sendLine("{\"id\":" + nestedId(500) + ",\"type\":\"hello\"}");
    json::parse_options deep;
    deep.max_depth = 1000;
    const auto line = helper.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(json::serialize(json::parse(*line, {}, deep).at("id")), nestedId(500));
    expectCleanExit(helper);
}

TEST(HostileInput, DuplicateKeysKeepTheLastValue) {
    HelperProcess helper;
    helper.sendLine(R"({"id":1,"type":"nope","id":2,"type":"hello"})");
    const auto reply = helper.readMessage();
    EXPECT_EQ(reply.at("id"), 2);
    EXPECT_TRUE(reply.contains("result"));
    expectCleanExit(helper);
}

TEST(HostileInput, BytesThatAreNotText) {
    HelperProcess helper;
    helper.write(std::string("\xff\xfe{\"id\":1}\n", 11));
    helper.write(std::string("{\"id\":\"\xc3\x28\",\"type\":\"hello\"}\n"));
    helper.write(std::string("{\"id\":1,\0\"type\":\"hello\"}\n", 26));
    helper.write(std::string(1000, '\0') + "\n");
    helper.write("\x1b[2J\r\n\r\r\n");
    helper.write(hello(4));
    EXPECT_EQ(helper.readMessage().at("id"), 4);
    EXPECT_TRUE(helper.silentFor(100ms));
    expectCleanExit(helper);
}

TEST(HostileInput, RequestsWrittenFasterThanRepliesAreRead) {
    HelperProcess helper;
    std::string burst;
    for (int i = 0; i < 10000; ++i) burst += hello(i);
    std::thread writer([&] { helper.write(burst); });  // as fast as the pipe takes it
    std::this_thread::sleep_for(300ms);  // a host that is busy elsewhere for a while
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(helper.readMessage().at("id"), i);
        if (i % 1000 == 0) std::this_thread::sleep_for(10ms);  // and reads slowly
    }
    writer.join();
    expectCleanExit(helper);
}

TEST(HostileInput, ALineLongerThanTheMaximumIsDroppedWithoutBeingHeld) {
    HelperProcess helper;
    std::thread writer([&] {
        helper.write("{\"id\":1,\"type\":\"hello\",\"pad\":\"");
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 300; ++i) helper.write(piece);  // 300 MiB of one line
        helper.write("\"}\n" + hello(2));
    });
    EXPECT_EQ(helper.readMessage(60s).at("id"), 2);
    writer.join();
    // The 128 MiB kept until the line proved too long, and nothing near 300.
    EXPECT_LT(peakResidentMib(helper), 200);
    expectCleanExit(helper);
}

TEST(HostileInput, ALineThatParsesIntoTooMuchIsNoRequest) {
    HelperProcess helper;
    // 60 MB of one-digit numbers in arrays: a gigabyte and more as values.
    std::string line = "{\"id\":1,\"type\":\"hello\",\"n\":[";
    for (int i = 0; i < 3000000; ++i) line += "[1,2,3,4,5,6,7,8,9,0],";
    line += "[]]}\n";
    std::thread writer([&] { helper.write(line + hello(2)); });
    EXPECT_EQ(helper.readMessage(60s).at("id"), 2);
    writer.join();
    EXPECT_LT(peakResidentMib(helper), 400);
    expectCleanExit(helper);
}

TEST(HostileInput, LargeRequestsAheadOfAHostThatDoesNotReadAreBoundedInBytes) {
    HelperProcess helper;
    const std::string id(256 << 10, 'i');  // each reply as large as its request
    constexpr int kCount = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i)
            helper.write("{\"id\":\"" + id + std::to_string(i) + "\",\"type\":\"hello\"}\n");
    });
    // The host reads nothing for a while: the helper reads ahead what its
    // bounds let it, then waits.
    std::this_thread::sleep_for(2s);
    EXPECT_LT(peakResidentMib(helper), 128);
    for (int i = 0; i < kCount; ++i) {
        const auto reply = helper.readMessage(30s);
        ASSERT_EQ(reply.at("id"), json::value(id + std::to_string(i)));
    }
    writer.join();
    expectCleanExit(helper);
}

TEST(HostileInput, CalendarChangesWhileTheHostDoesNotReadQueueOnePush) {
    TempWorld world;
    world.write("calendars/work/main/displayname", "Work");
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("id"), 1);  // started and watching
    // A reply larger than the pipe holds the main thread in its write while
    // the host reads nothing.
    const std::string id(1 << 20, 'i');
    helper.send({{"id", id}, {"type", "hello"}});
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 20; ++i) {
        world.write("calendars/work/main/e.ics", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n" + std::to_string(i));
        std::this_thread::sleep_for(80ms);  // each change told apart from the last
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(helper.readMessage().at("id"), json::value(id));
    // Every change came while one push was waiting: that one tells them all.
    int pushes = 0;
    while (auto line = helper.readLine(500ms)) {
        EXPECT_EQ(*line, R"({"push":"calendar.changed"})");
        ++pushes;
    }
    EXPECT_EQ(pushes, 1);
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
