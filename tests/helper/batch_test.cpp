// The requests the reader hands over together: their replies leave in one
// write, except where a later request asks the platform, a lone request, or
// a reply that has waited long enough.
#include "fakes/fake_platform.h"
#include "helper/helper.h"

#include <gtest/gtest.h>

#include <thread>

namespace nh {
namespace {

using namespace std::chrono_literals;

// Answers `lines` as one batch: what was written, message by message (the
// "id" of each reply, "push" for a push) and how many lines each write
// carried.
struct Written {
    std::vector<std::string> messages;
    std::vector<std::size_t> writes;
};

Written answerBatch(test::FakeHelper& fakes, const std::vector<std::string>& lines) {
    std::vector<json::object> requests;
    for (const auto& line : lines) requests.push_back(json::parse(line).as_object());
    for (std::size_t i = 0; i < requests.size(); ++i) handleInBatch(fakes.helper, requests[i], {}, i, requests.size());
    Written written;
    for (const auto& m : fakes.output.messages)
        written.messages.push_back(m.contains("push") ? "push" : json::serialize(m.at("id")));
    written.writes = fakes.output.writes;
    return written;
}

TEST(Batch, RepliesLeaveTogetherExceptBeforeARequestThatAsksThePlatform) {
    const std::string hello1 = R"({"id":1,"type":"hello"})", hello2 = R"({"id":2,"type":"hello"})",
                      hello4 = R"({"id":4,"type":"hello"})";
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> messages;
        std::vector<std::size_t> writes;
    } cases[] = {
        {"a lone request", {hello1}, {"1"}, {1}},
        {"cheap requests", {hello1, hello2, R"({"id":3,"type":"no.such.type"})", hello4}, {"1", "2", "3", "4"}, {4}},
        {"a platform request after cheap ones",
         {hello1, hello2, R"({"id":3,"type":"calendar.status"})", hello4},
         {"1", "2", "3", "4"},
         {2, 2}},
        {"a platform request first", {R"({"id":3,"type":"calendar.list"})", hello4}, {"3", "4"}, {2}},
        {"two platform requests",
         {hello1, R"({"id":2,"type":"app.windowTitles","bundleIds":[]})", R"({"id":3,"type":"calendar.status"})"},
         {"1", "2", "3"},
         {1, 1, 1}},
        {"a push keeps its place",
         {hello1, R"({"id":2,"type":"mic.watch","on":true})", R"({"id":3,"type":"hello"})"},
         {"1", "push", "2", "3"},
         {1, 3}},
        {"a reply past the bound of held bytes",
         {R"({"id":")" + std::string(Output::kHeldBytes, 'x') + R"(","type":"hello"})", hello2},
         {"\"" + std::string(Output::kHeldBytes, 'x') + "\"", "2"},
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeHelper fakes;
        fakes.output.setHeldTime(std::chrono::hours(1));  // the time rule has a test of its own
        const Written written = answerBatch(fakes, c.lines);
        EXPECT_EQ(written.messages, c.messages);
        EXPECT_EQ(written.writes, c.writes);
    }
}

TEST(Batch, ALoneRequestIsWrittenBeforeTheNextBatchBegins) {
    test::FakeHelper fakes;
    fakes.output.setHeldTime(std::chrono::hours(1));
    const json::object hello{{"id", 1}, {"type", "hello"}};
    handleInBatch(fakes.helper, hello, {}, 0, 1);
    EXPECT_EQ(fakes.output.writes, std::vector<std::size_t>{1});
    // And what comes between batches (a timer's push) is written at once.
    fakes.output.push(Push::calendarChanged);
    EXPECT_EQ(fakes.output.writes, (std::vector<std::size_t>{1, 1}));
}

TEST(Batch, HeldRepliesLeaveOnceTheyHaveWaitedTheirTime) {
    test::RecordingOutput output;
    output.holdWrites();
    output.reply({json::value(1), {}}, json::value(true));
    EXPECT_TRUE(output.writes.empty());
    std::this_thread::sleep_for(1ms);  // more than Output::kHeldTime
    output.flushIfDue();
    EXPECT_EQ(output.writes, std::vector<std::size_t>{1});
    output.reply({json::value(2), {}}, json::value(true));  // still held
    EXPECT_EQ(output.writes, std::vector<std::size_t>{1});
    output.writeHeld();
    output.reply({json::value(3), {}}, json::value(true));  // no longer held
    EXPECT_EQ(output.writes, (std::vector<std::size_t>{1, 1, 1}));
}

}  // namespace
}  // namespace nh
