// Requests: exactly one JSON object a line, and the exact text of a number id.
#include "core/request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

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

TEST(ParseRequest, BoundsTheMemoryOfOneLineWhateverItsShape) {
    const auto numbers = [](std::size_t count) {
        std::string line = "{\"a\":[";
        for (std::size_t i = 0; i < count; ++i) line += "1,";
        return line + "1]}";
    };
    // 16 bytes a value, and as much again while it is parsed.
    EXPECT_TRUE(parseRequest(numbers(1'000'000)));
    EXPECT_FALSE(parseRequest(numbers(kMaxRequestMemory / 16)));
    // The memory a refused line took stays with its batch until released.
    BatchMemory memory;
    EXPECT_FALSE(parseRequest(numbers(kMaxRequestMemory / 16), memory));
    EXPECT_LE(memory.bytes(), kMaxRequestMemory + (64 << 10));
    {
        const auto request = parseRequest(R"({"id":1,"type":"hello"})", memory);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->at("id"), 1);
    }
    memory.release();
    EXPECT_EQ(memory.bytes(), 0u);
}

// Blocks given back by one batch are taken up by later ones: each by one
// batch at a time, whole, whatever sizes are asked for.
TEST(BatchMemory, BlocksGivenBackServeLaterBatchesOneEach) {
    const auto line = [](int batch, int i, std::size_t textBytes) {
        return "{\"id\":" + std::to_string(i) + ",\"text\":\"" + std::string(textBytes, char('a' + batch)) + "\"}";
    };
    BatchMemory first;
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(parseRequest(line(0, i, 100), first));
    first.release();
    // Two batches alive at once, filled in turn, with small texts and texts
    // larger than a block's share.
    BatchMemory second, third;
    std::vector<json::object> kept[2];
    for (int i = 0; i < 2000; ++i) {
        const std::size_t bytes = i % 100 == 0 ? 20000 : 100;
        kept[0].push_back(*parseRequest(line(1, i, bytes), second));
        kept[1].push_back(*parseRequest(line(2, i, bytes), third));
    }
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 2000; ++i) {
            const std::size_t bytes = i % 100 == 0 ? 20000 : 100;
            ASSERT_EQ(kept[b][static_cast<std::size_t>(i)].at("id"), i);
            ASSERT_EQ(kept[b][static_cast<std::size_t>(i)].at("text").as_string(),
                      std::string(bytes, char('b' + b)));
        }
}

TEST(ParseRequest, KeepsTinyAndNegativeZeroNumbers) {
    auto r = parseRequest(R"({"a":1e-400,"b":-0,"c":-0.0})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->at("a").as_double(), 0.0);
}

// A number is read whenever its value, rounded to a double, is finite:
// exponents at and past the extremes of a double (about 1.8e308 and 4.9e-324)
// and of a 32-bit exponent, with zeros and digits that shift them.
TEST(ParseRequest, ReadsEveryNumberWhoseValueIsFinite) {
    const std::string zeros(400, '0');
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"0e1000", 0.0},
        {"0.0e1000", 0.0},
        {"-0e1000", -0.0},
        {"0E+309", 0.0},
        {"0e308", 0.0},
        {"00e5", std::nullopt},  // no JSON number
        {"0e2147483647", 0.0},
        {"0e2147483648", 0.0},
        {"0.000e-99999999999999999999", 0.0},
        {"-0.0e99999999999999999999", -0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-2147483647", 0.0},
        {"1e-2147483648", 0.0},
        {"1e-2147483649", 0.0},
        {"-123.456e-99999999999999999999", -0.0},
        {"1" + zeros + "e-2147483648", 0.0},
        {"1" + zeros + "e-400", 1.0},
        {"0." + zeros.substr(1) + "1e400", 1.0},
        {"0.001e311", 1e308},
        {"1e308", 1e308},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"1e309", std::nullopt},
        {"-1e309", std::nullopt},
        {"1.8e308", std::nullopt},
        {"0.1e310", std::nullopt},
        {"1e2147483647", std::nullopt},
        {"1e2147483648", std::nullopt},
        {"-1e99999999999999999999", std::nullopt},
        {"0." + zeros + "1e2147483648", std::nullopt},
    };
    for (const auto& [number, value] : cases) {
        // Alone, beside a string that holds a number's text, and inside an array.
        for (const std::string& line : {"{\"a\":" + number + "}", "{\"s\":\"0e1000 \\\" 1e-400\",\"a\":" + number + "}",
                                        "{\"a\":[" + number + ",0e999]}"}) {
            const auto request = parseRequest(line);
            ASSERT_EQ(request.has_value(), value.has_value()) << line;
            if (!value) continue;
            const json::value& a = request->at("a").is_array() ? request->at("a").as_array()[0] : request->at("a");
            EXPECT_EQ(a.to_number<double>(), *value) << line;
            EXPECT_EQ(std::signbit(a.to_number<double>()), std::signbit(*value)) << line;
            if (request->contains("s")) {
                EXPECT_EQ(request->at("s").as_string(), "0e1000 \" 1e-400") << line;
            }
        }
    }
    // An id is echoed as written, also when it had to be read as zero.
    const std::string_view ids[] = {"0e1000", "-0.0e99999", "1e-2147483648", "-1e-99999999999999999999"};
    for (std::string_view id : ids) {
        for (const std::string& line : {"{\"id\":" + std::string(id) + ",\"x\":0e999}", "{\"x\":1e-400,\"id\":" + std::string(id) + "}"}) {
            const auto request = readRequest(line);
            ASSERT_TRUE(request) << line;
            EXPECT_EQ(request->idText, id) << line;
        }
    }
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

// Everything reading a line costs comes from its one budget, and what stays
// is in its batch's memory, where the read-ahead counts it.
TEST(ReadRequest, TakesWhatALineCostsFromItsBudgetAndKeepsItInItsBatch) {
    // The text of a long number id is kept in the batch's memory.
    {
        const std::string digits(1 << 20, '1');
        BatchMemory memory;
        const auto request = readRequest("{\"id\":1." + digits + ",\"type\":\"hello\"}", memory);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->idText, "1." + digits);
        EXPECT_GE(memory.bytes(), digits.size());
    }
    // A zero with a vast exponent makes the line be read again from a copy:
    // the copy and the second reading come from the same budget.
    const auto withZero = [](std::size_t textBytes) {
        return "{\"id\":1,\"s\":\"" + std::string(textBytes, 'x') + "\",\"z\":0e1000}";
    };
    const std::pair<std::size_t, bool> cases[] = {
        {30u << 20, true},   // 3 x 30 MiB: the values, the copy, the values again
        {50u << 20, false},  // 3 x 50 MiB: past the budget
    };
    for (auto [textBytes, read] : cases) {
        BatchMemory memory;
        const auto request = readRequest(withZero(textBytes), memory);
        EXPECT_EQ(request.has_value(), read) << textBytes;
        if (request) {
            EXPECT_EQ(request->message.at("z"), 0.0) << textBytes;
        }
        EXPECT_LE(memory.bytes(), kMaxRequestMemory + (64 << 10)) << textBytes;
    }
}

// Once handed over, a batch's memory stays the size that was counted: a copy
// made in it (Boost.JSON copies into the source's memory) runs out of memory
// instead of growing it.
TEST(BatchMemory, ASealedBatchRefusesToGrow) {
    BatchMemory memory;
    const auto request = parseRequest(R"({"id":1,"list":[1,2,3],"text":"some text that is not short"})", memory);
    ASSERT_TRUE(request);
    memory.seal();
    const std::size_t bytes = memory.bytes();
    EXPECT_THROW(json::value copy(request->at("list")), std::bad_alloc);
    EXPECT_THROW(json::string copy(request->at("text").as_string()), std::bad_alloc);
    EXPECT_FALSE(parseRequest(R"({"id":2})", memory));
    EXPECT_EQ(memory.bytes(), bytes);
    // Copies into memory of their own are as before.
    EXPECT_EQ(json::value(request->at("list"), json::storage_ptr()), json::parse("[1,2,3]"));
}

}  // namespace
}  // namespace nh
