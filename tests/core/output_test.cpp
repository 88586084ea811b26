// The way out: writing lines, the line buffer, the replier and the JSON writer.
#include "core/json_writer.h"
#include "core/output.h"

#include "core/failing_allocation.h"
#include "fakes/recording_output.h"
#include "support/pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace nh {
namespace {

using namespace std::chrono_literals;
using test::Pipe;

using Lines = test::WrittenText;

TEST(WriteLine, WritesWholeLinesAndReportsAClosedOutput) {
    // With SIGPIPE ignored, writing to a pipe or socket whose reader has gone fails with an error
    // instead of ending the test process. The closed-reader case below depends on that.
    std::signal(SIGPIPE, SIG_IGN);
    for (const auto kind : {test::ChannelKind::pipe, test::ChannelKind::socketPair}) {
        SCOPED_TRACE(kind == test::ChannelKind::pipe ? "pipe" : "socket pair");
        {
            // A host that made the output non-blocking and reads slowly gets
            // the whole line.
            Pipe output(kind);
            // On a non-blocking output, a 1 MiB line cannot go out in one write while the host
            // sleeps for 20 ms. The test expects writeLine to go on with the rest until every byte
            // is written.
            ASSERT_EQ(::fcntl(output.write, F_SETFL, O_NONBLOCK), 0);
            const std::string line(1 << 20, 'x');
            std::string got;
            std::thread host([&] {
                char chunk[4096];
                std::this_thread::sleep_for(20ms);
                // The host reads until read returns 0, which happens only after closeWrite below.
                // Comparing with the whole line then shows that no byte was lost or written twice.
                for (ssize_t n; (n = ::read(output.read, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
            });
            EXPECT_TRUE(writeLine(output.write, line));
            EXPECT_FALSE(outputClosed(output.write));
            output.closeWrite();
            host.join();
            EXPECT_EQ(got, line);
        }
        {
            Pipe output(kind);
            EXPECT_FALSE(outputClosed(output.write));
            // Once the read end is closed, the write end counts as closed, and writeLine returns
            // false. It does not stop the process, because SIGPIPE is ignored above.
            output.closeRead();
            EXPECT_TRUE(outputClosed(output.write));
            EXPECT_FALSE(writeLine(output.write, "{}\n"));
        }
        {
            // Full is not closed.
            Pipe output(kind);
            ASSERT_EQ(::fcntl(output.write, F_SETFL, O_NONBLOCK), 0);
            const std::string block(4096, 'x');
            // Blocks are written until the non-blocking pipe refuses more, so write returns -1
            // instead of a count. A pipe that is only full must still be reported open.
            while (::write(output.write, block.data(), block.size()) > 0) {
            }
            EXPECT_FALSE(outputClosed(output.write));
        }
    }
    const int devNull = ::open("/dev/null", O_WRONLY);
    EXPECT_FALSE(outputClosed(devNull));
    ::close(devNull);
    // After close, the number no longer names an open descriptor, and an unopened descriptor
    // counts as closed.
    EXPECT_TRUE(outputClosed(devNull));  // no longer open
}

// Closed is decided from what the descriptor is; POLLNVAL, which Darwin gives
// for terminals and /dev/null, decides nothing alone.
TEST(OutputClosed, FollowsTheDescriptorNotPollAlone) {
    // Each row holds the revents poll gave, what the descriptor is, and the verdict expected for
    // that pair.
    struct Case {
        const char* name;
        short revents;
        OutputKind kind;
        bool closed;
    };
    const Case cases[] = {
        {"pipe, writable", POLLOUT, OutputKind::channel, false},
        {"pipe, full", 0, OutputKind::channel, false},
        {"pipe, reader gone (Linux)", POLLOUT | POLLERR, OutputKind::channel, true},
        {"pipe, reader gone (macOS)", POLLHUP, OutputKind::channel, true},
        {"socket, peer gone", POLLOUT | POLLHUP, OutputKind::channel, true},
        {"socket, error and hang-up", POLLERR | POLLHUP, OutputKind::channel, true},
        {"pipe, POLLNVAL alone", POLLNVAL, OutputKind::channel, false},
        {"terminal on macOS", POLLNVAL, OutputKind::other, false},
        {"/dev/null on macOS", POLLOUT | POLLNVAL, OutputKind::other, false},
        {"/dev/null on Linux", POLLOUT, OutputKind::other, false},
        {"terminal hung up (Linux)", POLLHUP, OutputKind::other, false},
        {"file, error", POLLERR, OutputKind::other, false},
        {"not open", POLLNVAL, OutputKind::notOpen, true},
        {"not open, no events", 0, OutputKind::notOpen, true},
    };
    // outputClosedAfterPoll takes revents and kind directly, so every platform's answers in the
    // table can be checked on one system. POLLNVAL alone means closed only for notOpen, and
    // POLLHUP alone means closed for channel but not for other.
    for (const Case& c : cases) EXPECT_EQ(outputClosedAfterPoll(c.revents, c.kind), c.closed) << c.name;
}

// A terminal is open however poll() answers for it, and stays so after its
// other end has gone: the next write fails then.
TEST(OutputClosed, ATerminalIsNeverClosed) {
    // posix_openpt gives the controlling side of a pseudo-terminal. grantpt and unlockpt make the
    // other side openable, and ptsname gives its name, which is opened below as the terminal under
    // test.
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    ASSERT_EQ(::grantpt(controller), 0);
    ASSERT_EQ(::unlockpt(controller), 0);
    const char* name = ::ptsname(controller);
    ASSERT_NE(name, nullptr);
    const int terminal = ::open(name, O_WRONLY | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_FALSE(outputClosed(terminal));
    ::close(controller);
    EXPECT_FALSE(outputClosed(terminal));
    ::close(terminal);
    EXPECT_TRUE(outputClosed(terminal));
}

TEST(Replier, WritesTheIdTextItWasGiven) {
    Lines output;
    std::vector<std::string>& lines = output.lines;
    // The value is the double that the 23-digit text rounds to. Every kind of reply must write the
    // text, not the double. The plain replier has no text, so its id is written from the value,
    // which gives 2.5E0.
    const Replier exact(output, {json::value(1.2345678901234568e22), "12345678901234567890123"});
    exact.reply(json::array{1, "a"});
    exact.replyError(ErrorCode::noIcon);
    exact.replyWith([](JsonWriter& out) { out.integer(5); });
    const Replier plain(output, {json::value(2.5), {}});
    plain.reply(true);
    plain.replyError(ErrorCode::noIcon);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "{\"id\":12345678901234567890123,\"result\":[1,\"a\"]}\n",
                         "{\"id\":12345678901234567890123,\"error\":\"no-icon\"}\n",
                         "{\"id\":12345678901234567890123,\"result\":5}\n",
                         "{\"id\":2.5E0,\"result\":true}\n",
                         "{\"id\":2.5E0,\"error\":\"no-icon\"}\n",
                     }));
}

// Every message, reply, error reply or push, is written whole or not at all:
// wherever its writing runs out of memory (its LF included), the held lines
// before it stay as they were, and the next message starts a line of its own.
TEST(Output, AMessageThatRunsOutOfMemoryLeavesNothingBehind) {
    if (!test::canFailAllocations()) GTEST_SKIP() << "allocations cannot be made to fail in this build";
    using Send = std::function<void(Output&, const std::string&)>;
    // Each kind of message is wrapped in a std::function, so the same sweep of lengths and failure
    // points runs for all four.
    const std::pair<const char*, Send> kinds[] = {
        {"reply", [](Output& out, const std::string& text) { out.reply({json::value(7), {}}, json::string(text)); }},
        {"replyWith",
         [](Output& out, const std::string& text) {
             out.replyWith({json::value(7), {}}, [&](JsonWriter& w) { w.string(text); });
         }},
        {"replyError", [](Output& out, const std::string&) { out.replyError({json::value(7), {}}, ErrorCode::noIcon); }},
        {"push",
         [](Output& out, const std::string& text) {
             out.push(Push::micChanged, json::object{{"processes", json::array{json::string(text)}}});
         }},
    };
    for (const auto& [kind, send] : kinds) {
        // Each length once: as the line grows one byte a time, its LF is at
        // some length the byte that makes the buffer grow.
        for (std::size_t length = 1; length <= 300; ++length) {
            const std::string text(length, 'x');
            // failAt makes each allocation in turn the one that throws. It counts up until a send
            // finishes without reaching the failing allocation, and the break below then ends the
            // loop.
            for (std::size_t failAt = 1;; ++failAt) {
                Lines output;
                // Holding writes keeps every line in one buffer, which writeHeld writes as the
                // single text checked in lines[0]. The lines before and after the message can then
                // be compared around it.
                output.holdWrites();
                output.replyError({json::value(1), {}}, ErrorCode::badPath);
                // The message's own values are made before allocations fail.
                bool failed = false;
                test::failAllocation(failAt);
                try {
                    send(output, text);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                // Allocations are made to succeed again before the following reply and writeHeld,
                // so that only the message under test could have failed.
                test::failAllocation(0);
                output.replyError({json::value(2), {}}, ErrorCode::noAccess);
                output.writeHeld();
                ASSERT_EQ(output.lines.size(), 1u) << kind << " " << length << " " << failAt;
                const std::string& written = output.lines[0];
                const std::string before = "{\"id\":1,\"error\":\"bad-path\"}\n";
                const std::string after = "{\"id\":2,\"error\":\"no-access\"}\n";
                ASSERT_TRUE(written.starts_with(before) && written.ends_with(after))
                    << kind << " " << length << " " << failAt << ": " << written;
                // The middle is what the message under test left between the two known lines. The
                // before line is 28 bytes, so the middle starts at offset 28 and ends where the
                // after line begins.
                const std::string middle = written.substr(before.size(), written.size() - before.size() - after.size());
                if (failed) {
                    ASSERT_EQ(middle, "") << kind << " " << length << " " << failAt;
                    continue;
                }
                // No allocation was left to fail: the message is whole.
                ASSERT_EQ(std::count(middle.begin(), middle.end(), '\n'), 1) << kind << " " << length;
                ASSERT_TRUE(middle.ends_with("\n")) << kind << " " << length;
                EXPECT_TRUE(json::parse(middle).is_object()) << kind << " " << length;
                break;
            }
        }
    }
}

TEST(JsonWriter, WritesWhatTheTreeSerialises) {
    std::string text;
    JsonWriter out(text);
    // The writer is driven in document order, and it places the commas between members and
    // elements itself. The comparison with json::serialize below checks its punctuation.
    out.beginObject();
    out.key("texts");
    out.beginArray();
    // The strings cover an empty string, plain text, a quote, a backslash, a newline, a tab, a
    // control byte, a slash and a four-byte UTF-8 character. After parsing, each must come back
    // byte for byte.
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
    // This is INT64_MIN, written so that no positive literal past the int64 range is needed.
    out.integer(-9223372036854775807 - 1);
    out.boolean(true);
    out.boolean(false);
    out.endArray();
    out.key("id");
    out.value(json::parse(R"({"a":[1,2.5,"x",null],"b":{}})"));
    out.key("maybe");
    // An empty optional is written as null.
    out.stringOrNull(std::optional<std::string_view>());
    out.endObject();

    const json::value tree = json::parse(text);
    // Byte equality with the serialised tree means the writer spells every value, escape and
    // number as json::serialize does.
    EXPECT_EQ(text, json::serialize(tree));
    EXPECT_EQ(tree.at("texts").at(2), "caf\xc3\xa9 \"q\" \\ a\nb\t\x01/");
    EXPECT_EQ(tree.at("nested").at(2), INT64_MIN);
}

TEST(Replier, RepliesWrittenStraightCarryTheIdAndDropIllFormedText) {
    Lines output;
    std::vector<std::string>& lines = output.lines;
    // The id here is an array, and the replier writes it back unchanged inside each reply.
    const Replier replier(output, {json::parse(R"(["x",1])"), {}});
    replier.replyWith([](JsonWriter& out) {
        out.beginArray();
        out.string("a");
        out.endArray();
    });
    // "bad \xff" is not valid UTF-8, so this whole reply is dropped. Only the first reply's line
    // is written.
    replier.replyWith([](JsonWriter& out) { out.string("bad \xff"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "{\"id\":[\"x\",1],\"result\":[\"a\"]}\n");
}

TEST(Replier, AnAbandonedResultIsNotSent) {
    Lines output;
    const Replier replier(output, {7, {}});
    replier.replyWith([](JsonWriter& out) {
        out.beginArray();
        // A 2 MiB string is written and then abandoned. Nothing of the partial result may reach
        // the output, and the next reply must still come out whole.
        out.string(std::string(2 << 20, 'x'));
        out.abandon();
    });
    EXPECT_TRUE(output.lines.empty());
    replier.replyWith([](JsonWriter& out) { out.integer(1); });
    EXPECT_EQ(output.lines, (std::vector<std::string>{"{\"id\":7,\"result\":1}\n"}));
}

TEST(SerializeLine, CompactOneLineWithRawUtf8) {
    json::object m{{"t", "caf\xc3\xa9 \"q\" \\ a\nb\t\x01/"}};
    EXPECT_EQ(serializeLine(m), "{\"t\":\"caf\xc3\xa9 \\\"q\\\" \\\\ a\\nb\\t\\u0001/\"}\n");
    EXPECT_EQ(serializeLine(json::object{{"a", json::array{1, true, nullptr}}}), "{\"a\":[1,true,null]}\n");
}

TEST(SerializeLine, DropsIllFormedUtf8Whole) {
    // Ill-formed UTF-8 anywhere makes serializeLine give no line at all: in one value among good
    // ones, in a key, or deep in nested containers.
    EXPECT_EQ(serializeLine(json::object{{"t", "ok"}, {"u", "bad \xff"}}), std::nullopt);
    EXPECT_EQ(serializeLine(json::object{{"bad\xed\xa0\x80key", 1}}), std::nullopt);  // a surrogate
    EXPECT_EQ(serializeLine(json::object{{"n", json::object{{"d", json::array{"\xc3"}}}}}), std::nullopt);
}

}  // namespace
}  // namespace nh
