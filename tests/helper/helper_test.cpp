#include "helper/helper.h"

#include "support/requests.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

TEST(Dispatcher, EchoesIdsOfEveryJsonType) {
    test::FakeHelper f;
    for (const char* id : {"\"abc\"", "7", "-1.5", "true", "false", "null", "[1,{\"a\":[]}]", "{\"k\":\"v\"}",
                           "18446744073709551615"}) {
        const auto reply = test::replyTo(f, std::string("{\"type\":\"nope\",\"id\":") + id + "}");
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
        EXPECT_EQ(test::replyTo(f, line), (json::object{{"id", 7}, {"error", "unknown-type"}})) << line;
    }
    EXPECT_EQ(test::replyTo(f, "{}"), (json::object{{"id", nullptr}, {"error", "unknown-type"}}));
}

TEST(Dispatcher, HelloReportsVersionAndMicWatch) {
    test::FakeHelper f;
    const std::pair<OsVersion, bool> cases[] = {
        {{12, 7, 0}, false}, {{13, 6, 0}, false}, {{14, 0, 0}, false}, {{14, 1, 9}, false},
        {{14, 2, 0}, true},  {{14, 5, 0}, true},  {{15, 0, 0}, true},
    };
    for (auto [version, micWatch] : cases) {
        f.system.version = version;
        EXPECT_EQ(test::replyTo(f, R"({"id":1,"type":"hello"})"),
                  (json::object{{"id", 1}, {"result", {{"version", 1}, {"micWatch", micWatch}, {"micActive", true}}}}))
            << version.major << "." << version.minor;
    }
}

TEST(Dispatcher, HelloIgnoresExtraMembersAndMissingId) {
    test::FakeHelper f;
    const auto plain = test::replyTo(f, R"({"type":"hello"})");
    EXPECT_EQ(plain.at("id"), nullptr);
    EXPECT_EQ(test::replyTo(f, R"({"type":"hello","extra":[1],"on":true})"), plain);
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
