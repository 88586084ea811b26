#include "core/line_splitter.h"
#include "core/parse_request.h"
#include "core/replier.h"
#include "core/serialize_line.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

TEST(ParseRequest, AcceptsExactlyOneObject) {
    EXPECT_TRUE(parseRequest(R"({"id":1,"type":"hello"})"));
    EXPECT_TRUE(parseRequest(" {} \t"));
    EXPECT_TRUE(parseRequest("{\"a\":\"\\u0000\"}"));  // an escaped NUL is text, not a NUL byte
    const std::string_view ignored[] = {
        "", "   ", "[1,2]", "42", "\"text\"", "null", "{\"id\":1", "{} {}", "{}{}", "{\"a\":1,}",
        "{\"a\":1} x", "{\"a\":1e400}", "{\"a\":[-1e400]}", "{\"a\":\"\xff\"}", "{\"a\":\"\xc0\xaf\"}",
        std::string_view("{\"a\":1}\0", 8), std::string_view("{\"a\":\"\0\"}", 9),
    };
    for (auto line : ignored) EXPECT_FALSE(parseRequest(line)) << line;
}

TEST(ParseRequest, BoundsNestingButAllowsDeepIds) {
    auto nested = [](std::size_t depth) {
        return "{\"id\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(parseRequest(nested(kMaxJsonDepth - 2)));
    EXPECT_FALSE(parseRequest(nested(kMaxJsonDepth + 1)));
    EXPECT_FALSE(parseRequest(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_FALSE(parseRequest("{\"a\":" + std::string(100000, '[')));
}

TEST(ParseRequest, KeepsTinyAndNegativeZeroNumbers) {
    auto r = parseRequest(R"({"a":1e-400,"b":-0,"c":-0.0})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->at("a").as_double(), 0.0);
}

TEST(ParseRequest, KeepsTheTextOfTheIdNumber) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"id":12345678901234567890123,"type":"hello"})", "12345678901234567890123"},
        {R"({"type":"hello", "id" : -1.50e+3 })", "-1.50e+3"},
        {R"({"id":7})", "7"},
        {R"({"\u0069d":7.0})", "7.0"},                    // the key unescaped
        {R"({"id":1.5,"id":2.5})", "2.5"},                 // the last "id" wins, as in the object
        {R"({"id":1.5,"id":"text"})", ""},
        {R"({"a":[{"id":3}],"id":4.0,"b":{"id":5}})", "4.0"},  // only the top level's
        {R"({"x":{"id":2.5}})", ""},
        {R"({"id":[1.5],"n":2.5})", ""},
        {R"({"id":{"id":1.5}})", ""},
        {R"({"id":true})", ""},
        {R"([1.5])", ""},
        {R"({"id":1.5)", ""},                              // no JSON object
    };
    for (auto [line, text] : cases) EXPECT_EQ(idNumberText(line), text) << line;

    // Only an id that a double stands for keeps its text.
    const std::pair<std::string_view, std::string_view> requests[] = {
        {R"({"id":18446744073709551616})", "18446744073709551616"},
        {R"({"id":1e-400})", "1e-400"},
        {R"({"id":2.50})", "2.50"},
        {R"({"id":18446744073709551615})", ""},
        {R"({"id":-9223372036854775808})", ""},
        {R"({"id":"12345678901234567890123"})", ""},
        {R"({"type":"hello"})", ""},
    };
    for (auto [line, text] : requests) {
        auto request = readRequest(line);
        ASSERT_TRUE(request) << line;
        EXPECT_EQ(request->idText, text) << line;
        EXPECT_EQ(request->message, parseRequest(line)) << line;
    }
    EXPECT_FALSE(readRequest(R"({"id":1e400})"));
}

TEST(Replier, WritesTheIdTextItWasGiven) {
    std::vector<std::string> lines;
    const Sender send = [&](const json::object& m) { lines.push_back(serializeLine(m).value_or("none")); };
    const LineSender sendLine = [&](std::string_view line) { lines.emplace_back(line); };
    const Replier exact(send, sendLine, json::value(1.2345678901234568e22), "12345678901234567890123");
    exact.reply(json::array{1, "a"});
    exact.replyError("no-icon");
    exact.replyWith([](JsonWriter& out) { out.integer(5); });
    const Replier plain(send, sendLine, json::value(2.5));
    plain.reply(true);
    plain.replyError("no-icon");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "{\"id\":12345678901234567890123,\"result\":[1,\"a\"]}\n",
                         "{\"id\":12345678901234567890123,\"error\":\"no-icon\"}\n",
                         "{\"id\":12345678901234567890123,\"result\":5}\n",
                         "{\"id\":2.5E0,\"result\":true}\n",
                         "{\"id\":2.5E0,\"error\":\"no-icon\"}\n",
                     }));
}

TEST(SerializeLine, CompactOneLineWithRawUtf8) {
    json::object m{{"t", "caf\xc3\xa9 \"q\" \\ a\nb\t\x01/"}};
    EXPECT_EQ(serializeLine(m), "{\"t\":\"caf\xc3\xa9 \\\"q\\\" \\\\ a\\nb\\t\\u0001/\"}\n");
    EXPECT_EQ(serializeLine(json::object{{"a", json::array{1, true, nullptr}}}), "{\"a\":[1,true,null]}\n");
}

TEST(SerializeLine, DropsIllFormedUtf8Whole) {
    EXPECT_EQ(serializeLine(json::object{{"t", "ok"}, {"u", "bad \xff"}}), std::nullopt);
    EXPECT_EQ(serializeLine(json::object{{"bad\xed\xa0\x80key", 1}}), std::nullopt);  // a surrogate
    EXPECT_EQ(serializeLine(json::object{{"n", json::object{{"d", json::array{"\xc3"}}}}}), std::nullopt);
}

TEST(Utf8, ValidatesAndReplaces) {
    EXPECT_TRUE(isValidUtf8("plain ascii that is longer than eight bytes"));
    EXPECT_TRUE(isValidUtf8("\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9"));
    for (std::string_view bad : {"\x80", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        EXPECT_FALSE(isValidUtf8(bad));
    }
    EXPECT_EQ(utf8WithReplacement("a\xffz"), "a\xef\xbf\xbdz");
    // A truncated sequence is one replacement, not one per byte.
    EXPECT_EQ(utf8WithReplacement("/x\xe2\x82/y"), "/x\xef\xbf\xbd/y");
    EXPECT_EQ(utf8WithReplacement("\xc3\xa9"), "\xc3\xa9");
}

TEST(LineSplitter, CutsAtLfAndDropsOneCr) {
    std::vector<std::string> lines;
    LineSplitter splitter;
    auto collect = [&](std::string_view l) { lines.emplace_back(l); };
    splitter.feed("a\r\nb", collect);
    splitter.feed("c\n\r\r\n", collect);
    splitter.feed("", collect);
    splitter.feed("\nlast", collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "bc", "\r", ""}));
}

}  // namespace
}  // namespace nh
