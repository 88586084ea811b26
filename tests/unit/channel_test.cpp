#include "base/utf8.h"
#include "core/input.h"
#include "core/output.h"
#include "core/request.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace nh {
namespace {

using namespace std::chrono_literals;

std::string hello(int id) { return "{\"id\":" + std::to_string(id) + ",\"type\":\"hello\"}\n"; }

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        if (::pipe(ends) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// What readRequests hands over, taken by the test as the main thread would.
class Batches {
public:
    HandOver handOver() {
        return [this](std::vector<Request> batch) {
            std::lock_guard lock(mutex_);
            sizes.push_back(batch.size());
            for (auto& r : batch) queued_.push_back(std::move(r));
            changed_.notify_all();
        };
    }
    // Waits until `count` requests are queued, or the reader has ended.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return queued_.size() >= count || ended_; }) &&
               queued_.size() >= count;
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // Takes the queued requests, handled as far as the reader can tell.
    std::vector<Request> take(ReadAhead& readAhead, std::size_t most = SIZE_MAX) {
        std::lock_guard lock(mutex_);
        std::vector<Request> taken;
        while (!queued_.empty() && taken.size() < most) {
            taken.push_back(std::move(queued_.front()));
            queued_.pop_front();
            readAhead.release();
        }
        return taken;
    }
    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return queued_.size();
    }

    std::vector<std::size_t> sizes;  // guarded by mutex_; read once the reader has ended

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queued_;
    bool ended_ = false;
};

TEST(ReadRequests, HandsOverWhatOneReadGivesAtOnceAndEverythingAtTheEnd) {
    Pipe input;
    std::string burst;
    for (int i = 0; i < 300; ++i) burst += hello(i);
    burst += "not json\n{\"id\":300,\"type\":\"hello\"}";  // then a last line without its LF
    ASSERT_EQ(::write(input.write, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    input.closeWrite();
    ReadAhead readAhead;
    Batches batches;
    readRequests(input.read, readAhead, batches.handOver());
    EXPECT_EQ(batches.sizes, std::vector<std::size_t>{300});  // one read, one hand-over
    const auto requests = batches.take(readAhead);
    ASSERT_EQ(requests.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(requests[i].message.at("id"), i);
}

TEST(ReadRequests, NeverHasMoreThanTheBoundUnhandledAndLosesNothing) {
    Pipe input;
    constexpr int kCount = 20000;  // more than the pipe holds: written as the reader reads
    std::thread writer([&] {
        std::string all;
        for (int i = 0; i < kCount; ++i) all += hello(i);
        for (std::string_view left = all; !left.empty();) {
            const ssize_t n = ::write(input.write, left.data(), left.size());
            if (n <= 0) break;
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        input.closeWrite();
    });
    ReadAhead readAhead;
    Batches batches;
    std::thread reader([&] {
        readRequests(input.read, readAhead, batches.handOver());
        batches.end();
    });
    // Nothing handled: the reader stops at the bound.
    ASSERT_TRUE(batches.waitFor(ReadAhead::kRequests));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(batches.queued(), ReadAhead::kRequests);
    // Handled bit by bit, the rest comes in order, never past the bound.
    std::vector<Request> handled;
    while (handled.size() < static_cast<std::size_t>(kCount)) {
        EXPECT_LE(batches.queued(), ReadAhead::kRequests);
        auto some = batches.take(readAhead, 100);
        if (some.empty() && !batches.waitFor(1)) break;
        for (auto& r : some) handled.push_back(std::move(r));
    }
    reader.join();
    writer.join();
    ASSERT_EQ(handled.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(handled[i].message.at("id"), i);
}

TEST(ReadAhead, EveryWaitForPlacesEnds) {
    // Reader and main thread, reduced to the hand-over: tens of thousands of
    // waits for places, each of which must be woken. (A lost wake-up leaves
    // the reader asleep with every place free, and the test to its timeout.)
    ReadAhead readAhead;
    constexpr long kRequests = 10'000'000;
    std::mutex mutex;
    std::condition_variable handedOver;
    std::deque<std::size_t> batches;
    std::thread reader([&] {
        for (long sent = 0; sent < kRequests;) {
            const std::size_t count = std::min<std::size_t>(readAhead.freePlaces(), 300);
            readAhead.take(count);
            {
                std::lock_guard lock(mutex);
                batches.push_back(count);
            }
            handedOver.notify_one();
            sent += static_cast<long>(count);
        }
    });
    for (long handled = 0; handled < kRequests;) {
        std::size_t count;
        {
            std::unique_lock lock(mutex);
            handedOver.wait(lock, [&] { return !batches.empty(); });
            count = batches.front();
            batches.pop_front();
        }
        for (std::size_t i = 0; i < count; ++i) readAhead.release();
        handled += static_cast<long>(count);
    }
    reader.join();
    EXPECT_EQ(readAhead.freePlaces(), ReadAhead::kRequests);
}

TEST(ReadRequests, WaitsOnAnInputTheHostMadeNonBlocking) {
    Pipe input;
    ASSERT_EQ(::fcntl(input.read, F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(20ms);  // the reader finds the pipe empty
            const std::string line = hello(i);
            EXPECT_EQ(::write(input.write, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        }
        input.closeWrite();
    });
    ReadAhead readAhead;
    Batches batches;
    readRequests(input.read, readAhead, batches.handOver());
    writer.join();
    EXPECT_EQ(batches.take(readAhead).size(), 3u);
}

TEST(WriteLine, WritesWholeLinesAndReportsAClosedOutput) {
    std::signal(SIGPIPE, SIG_IGN);
    {
        // A host that made the output non-blocking and reads slowly gets the
        // whole line.
        Pipe output;
        ASSERT_EQ(::fcntl(output.write, F_SETFL, O_NONBLOCK), 0);
        const std::string line(1 << 20, 'x');
        std::string got;
        std::thread host([&] {
            char chunk[4096];
            std::this_thread::sleep_for(20ms);
            for (ssize_t n; (n = ::read(output.read, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
        });
        EXPECT_TRUE(writeLine(output.write, line));
        EXPECT_FALSE(outputClosed(output.write));
        output.closeWrite();
        host.join();
        EXPECT_EQ(got, line);
    }
    {
        Pipe output;
        EXPECT_FALSE(outputClosed(output.write));
        output.closeRead();
        EXPECT_TRUE(outputClosed(output.write));
        EXPECT_FALSE(writeLine(output.write, "{}\n"));
    }
    {
        // Full is not closed.
        Pipe output;
        ASSERT_EQ(::fcntl(output.write, F_SETFL, O_NONBLOCK), 0);
        const std::string block(4096, 'x');
        while (::write(output.write, block.data(), block.size()) > 0) {
        }
        EXPECT_FALSE(outputClosed(output.write));
    }
    const int devNull = ::open("/dev/null", O_WRONLY);
    EXPECT_FALSE(outputClosed(devNull));
    ::close(devNull);
    EXPECT_TRUE(outputClosed(devNull));  // no longer open
}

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

// An output that keeps the lines it is given as they are.
class Lines : public Output {
public:
    std::vector<std::string> lines;
    void endIfClosed() override {}

protected:
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
};

TEST(Replier, WritesTheIdTextItWasGiven) {
    Lines output;
    std::vector<std::string>& lines = output.lines;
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
