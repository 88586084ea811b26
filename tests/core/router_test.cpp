// The router: a handler that runs out of memory ends only its own request.
#include "core/router.h"

#include "fakes/recording_output.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace nh {
namespace {

using Lines = test::WrittenText;

struct Handled {
    int calls = 0;
};

void throwsAtOnce(Handled& handled, const json::object&, const Replier&) {
    ++handled.calls;
    throw std::bad_alloc();
}

void throwsWhileReplying(Handled& handled, const json::object&, const Replier& replier) {
    ++handled.calls;
    replier.replyWith([](JsonWriter& out) {
        out.beginArray();
        out.string("part");
        throw std::bad_alloc();
    });
}

void answers(Handled& handled, const json::object&, const Replier& replier) {
    ++handled.calls;
    replier.reply(handled.calls);
}

constexpr Route<Handled> kRoutes[] = {{"at-once", throwsAtOnce}, {"replying", throwsWhileReplying}, {"answers", answers}};

TEST(Route, ARequestThatRunsOutOfMemoryIsAnsweredNoMemory) {
    Handled handled;
    test::RecordingOutput output;
    const std::pair<const char*, const char*> requests[] = {
        {R"({"id":1,"type":"at-once"})", R"({"id":1,"error":"no-memory"})"},
        {R"({"id":[2,"x"],"type":"replying"})", R"({"id":[2,"x"],"error":"no-memory"})"},
        {R"({"type":"at-once"})", R"({"id":null,"error":"no-memory"})"},
        {R"({"id":4,"type":"answers"})", R"({"id":4,"result":4})"},
    };
    for (const auto& [request, reply] : requests) {
        output.messages.clear();
        route<Handled>(kRoutes, handled, output, json::parse(request).as_object());
        ASSERT_EQ(output.messages.size(), 1u) << request;
        EXPECT_EQ(output.messages[0], json::parse(reply)) << request;
    }
    // An id's number is echoed as written here too.
    Lines lines;
    route<Handled>(kRoutes, handled, lines, json::parse(R"({"id":1e-400,"type":"at-once"})").as_object(), "1e-400");
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"{\"id\":1e-400,\"error\":\"no-memory\"}\n"}));
    EXPECT_EQ(handled.calls, 5);
}

}  // namespace
}  // namespace nh
