#include "core/json_writer.h"
#include "core/output.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

TEST(JsonWriter, WritesWhatTheTreeSerialises) {
    std::string text;
    JsonWriter out(text);
    out.beginObject();
    out.key("texts");
    out.beginArray();
    for (const char* s : {"", "plain", "caf\xc3\xa9 \"q\" \\ a\nb\t\x01/", "\xf0\x9f\x98\x80"}) out.string(s);
    out.endArray();
    out.key("empty");
    out.beginObject();
    out.endObject();
    out.key("nested");
    out.beginArray();
    out.beginArray();
    out.endArray();
    out.beginObject();
    out.key("n");
    out.null();
    out.endObject();
    out.integer(-9223372036854775807 - 1);
    out.boolean(true);
    out.boolean(false);
    out.endArray();
    out.key("id");
    out.value(json::parse(R"({"a":[1,2.5,"x",null],"b":{}})"));
    out.key("maybe");
    out.stringOrNull(std::optional<std::string_view>());
    out.endObject();

    const json::value tree = json::parse(text);
    EXPECT_EQ(text, json::serialize(tree));
    EXPECT_EQ(tree.at("texts").at(2), "caf\xc3\xa9 \"q\" \\ a\nb\t\x01/");
    EXPECT_EQ(tree.at("nested").at(2), INT64_MIN);
}

// An output that keeps the lines it is given as they are.
class Lines : public Output {
public:
    std::vector<std::string> lines;
    void endIfClosed() override {}

protected:
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
};

TEST(Replier, RepliesWrittenStraightCarryTheIdAndDropIllFormedText) {
    Lines output;
    std::vector<std::string>& lines = output.lines;
    const Replier replier(output, {json::parse(R"(["x",1])"), {}});
    replier.replyWith([](JsonWriter& out) {
        out.beginArray();
        out.string("a");
        out.endArray();
    });
    replier.replyWith([](JsonWriter& out) { out.string("bad \xff"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "{\"id\":[\"x\",1],\"result\":[\"a\"]}\n");
}

}  // namespace
}  // namespace nh
