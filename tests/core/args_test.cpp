#include "core/args.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

json::object request(std::string_view valueJson) {
    return json::parse("{\"v\":" + std::string(valueJson) + "}").as_object();
}

struct IntegerCase {
    const char* json;
    std::optional<std::int64_t> expected;
};

TEST(ReadInteger, ReadsWholeNumbersInRangeOnly) {
    const IntegerCase cases[] = {
        {"64", 64},
        {"64.0", 64},
        {"6.4e1", 64},
        {"-0", 0},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"-9.223372036854775808e18", INT64_MIN},
        {"32.5", std::nullopt},
        {"\"32\"", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"9.3e18", std::nullopt},
        {"1e-400", 0},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readInteger(request(c.json), "v"), c.expected) << c.json;
    }
    EXPECT_EQ(readInteger(json::object{}, "v"), std::nullopt);
}

TEST(ReadText, OnlyStrings) {
    EXPECT_EQ(readText(request("\"\""), "v"), "");
    EXPECT_EQ(readText(request("\"a\\nb\""), "v"), "a\nb");
    for (const char* other : {"1", "null", "true", "[\"a\"]", "{}"}) {
        EXPECT_EQ(readText(request(other), "v"), std::nullopt) << other;
    }
    EXPECT_EQ(readText(json::object{}, "v"), std::nullopt);
}

TEST(ReadBoolean, OnlyTrueAndFalse) {
    EXPECT_EQ(readBoolean(request("true"), "v"), true);
    EXPECT_EQ(readBoolean(request("false"), "v"), false);
    for (const char* other : {"\"true\"", "1", "0", "null", "[]", "{}"}) {
        EXPECT_EQ(readBoolean(request(other), "v"), std::nullopt) << other;
    }
}

TEST(ReadTexts, AllStringsOrNoList) {
    using List = std::vector<std::string>;
    EXPECT_EQ(readTexts(request("[]"), "v"), List{});
    EXPECT_EQ(readTexts(request("[\"a\",\"\",\"a\"]"), "v"), (List{"a", "", "a"}));
    for (const char* other : {"[\"a\",1,\"b\"]", "[null]", "\"a\"", "null", "{}"}) {
        EXPECT_EQ(readTexts(request(other), "v"), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace nh
