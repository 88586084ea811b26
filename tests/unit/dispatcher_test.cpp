#include "core/dispatcher.h"

#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

json::object handleLine(test::FakeHelper& f, std::string_view line) {
    f.sent.clear();
    handle(f.helper, json::parse(line).as_object());
    EXPECT_EQ(f.sent.size(), 1u) << line;
    return f.sent.empty() ? json::object{} : f.sent.front();
}

TEST(Dispatcher, EchoesIdsOfEveryJsonType) {
    test::FakeHelper f;
    for (const char* id : {"\"abc\"", "7", "-1.5", "true", "false", "null", "[1,{\"a\":[]}]", "{\"k\":\"v\"}",
                           "18446744073709551615"}) {
        const auto reply = handleLine(f, std::string("{\"type\":\"nope\",\"id\":") + id + "}");
        EXPECT_EQ(reply.at("id"), json::parse(id)) << id;
        EXPECT_EQ(reply.size(), 2u);
    }
}

TEST(Dispatcher, UnknownTypes) {
    test::FakeHelper f;
    const char* lines[] = {
        R"({"id":7})",           R"({"id":7,"type":7})",     R"({"id":7,"type":null})",
        R"({"id":7,"type":"Hello"})", R"({"id":7,"type":" hello"})", R"({"id":7,"type":"hello "})",
        R"({"id":7,"type":["hello"]})", R"({"id":7,"type":""})",
    };
    for (const char* line : lines) {
        EXPECT_EQ(handleLine(f, line), (json::object{{"id", 7}, {"error", "unknown-type"}})) << line;
    }
    EXPECT_EQ(handleLine(f, "{}"), (json::object{{"id", nullptr}, {"error", "unknown-type"}}));
}

TEST(Dispatcher, HelloReportsVersionAndMicWatch) {
    test::FakeHelper f;
    const std::pair<OsVersion, bool> cases[] = {
        {{12, 7, 0}, false}, {{13, 6, 0}, false}, {{14, 0, 0}, false}, {{14, 1, 9}, false},
        {{14, 2, 0}, true},  {{14, 5, 0}, true},  {{15, 0, 0}, true},
    };
    for (auto [version, micWatch] : cases) {
        f.system.version = version;
        EXPECT_EQ(handleLine(f, R"({"id":1,"type":"hello"})"),
                  (json::object{{"id", 1}, {"result", {{"version", 1}, {"micWatch", micWatch}}}}))
            << version.major << "." << version.minor;
    }
}

TEST(Dispatcher, HelloIgnoresExtraMembersAndMissingId) {
    test::FakeHelper f;
    const auto plain = handleLine(f, R"({"type":"hello"})");
    EXPECT_EQ(plain.at("id"), nullptr);
    EXPECT_EQ(handleLine(f, R"({"type":"hello","extra":[1],"on":true})"), plain);
}

TEST(Dispatcher, RouteTableHasNoDuplicateTypes) {
    std::vector<std::string_view> seen;
    for (const auto& route : routes()) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), route.type), 0) << route.type;
        seen.push_back(route.type);
    }
    EXPECT_EQ(routes().front().type, "hello");
}

}  // namespace
}  // namespace nh
