// How the helper ends when the host closes one end of the channel or both,
// against whichever backend the build has, over pipes and over socket pairs:
// the ends of both and the failed writes they cause are the operating
// system's.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace nh::e2e {
namespace {

std::string hello(int id) { return "{\"id\":" + std::to_string(id) + ",\"type\":\"hello\"}\n"; }

// What a flood wrote: the requests written whole, and the rest of one that
// was written in part (a socket may take part of a write) to be written
// before the input ends.
struct Flood {
    int written = 0;
    std::string rest;
};

// Writes requests without reading any reply until the helper stops taking
// them: its read-ahead (1024 requests) is full and its main thread is stuck
// writing into the full output channel.
Flood floodUntilStuck(HelperProcess& helper) {
    fcntl(helper.stdinFd(), F_SETFL, O_NONBLOCK);
    Flood flood;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    // A pause of a slow helper with fewer requests than its read-ahead is no
    // stop; the generous limit is for a helper that never reads at all.
    while ((flood.written <= 1024 || std::chrono::steady_clock::now() - lastProgress < 300ms) &&
           std::chrono::steady_clock::now() - start < 60s) {
        const std::string request = hello(flood.written);
        // A pipe takes at most PIPE_BUF bytes whole or not at all; a socket
        // may take a part.
        const ssize_t n = ::write(helper.stdinFd(), request.data(), request.size());
        if (n > 0) {
            ++flood.written;
            lastProgress = std::chrono::steady_clock::now();
            if (static_cast<std::size_t>(n) < request.size()) {
                flood.rest = request.substr(static_cast<std::size_t>(n));
                break;
            }
        } else if (errno == EAGAIN) {
            std::this_thread::sleep_for(1ms);
        }
    }
    return flood;
}

// Each case with the standard input and output the host gives: pipes, or
// socket pairs as Node.js and Electron give them.
class ChannelEnd : public ::testing::TestWithParam<Channel> {};

TEST_P(ChannelEnd, AHostThatClosesItsInputGetsEveryReplyThenTheEnd) {
    // The host closes its input while the helper is stuck writing replies
    // that nobody reads yet: once the host reads, every request it wrote is
    // answered, in order, and the helper ends with status 0.
    HelperProcess helper(Stdio{.channel = GetParam()});
    const Flood flood = floodUntilStuck(helper);
    EXPECT_GT(flood.written, 1024);  // more than the helper reads ahead
    // The part of a request left is written (as the helper reads again) before the input closes.
    std::thread host([&helper, rest = flood.rest] {
        fcntl(helper.stdinFd(), F_SETFL, 0);
        if (!rest.empty()) helper.write(rest);
        helper.closeInput();
    });
    for (int i = 0; i < flood.written; ++i) {
        const auto reply = helper.readMessage();
        if (reply.empty() || reply.at("id") != i) {
            ADD_FAILURE() << "reply " << i << ": " << json::serialize(reply);
            break;
        }
    }
    host.join();
    EXPECT_EQ(helper.readLine(), std::nullopt);
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST_P(ChannelEnd, AHostThatClosesBothEndsEndsTheHelperAtOnce) {
    HelperProcess helper(Stdio{.channel = GetParam()});
    EXPECT_GT(floodUntilStuck(helper).written, 1024);
    helper.closeInput();
    helper.closeOutput();
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST_P(ChannelEnd, AHostThatClosesOnlyTheOutputEndsTheHelperAtItsNextWrite) {
    HelperProcess helper(Stdio{.channel = GetParam()});
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("id"), 1);
    helper.closeOutput();
    helper.write(hello(2));  // its reply cannot be written
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST_P(ChannelEnd, TheEndOfInputEndsTheHelperWithStatusZero) {
    HelperProcess helper(Stdio{.channel = GetParam()});
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("id"), 1);
    helper.write(hello(2));
    helper.closeInput();
    EXPECT_EQ(helper.readMessage().at("id"), 2);
    EXPECT_EQ(helper.readLine(), std::nullopt);
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(StandardDescriptors, EachStartedClosedIsTakenByDevNull) {
    // Input closed: it is at its end at once. Output closed: the replies go
    // nowhere and the helper waits for its input's end. Error closed: nothing
    // changes for the host.
    for (const int closed : {0, 1, 2}) {
        SCOPED_TRACE(closed);
        HelperProcess helper(Stdio{.closed = closed});
        if (closed == 0) {
            EXPECT_EQ(helper.waitForExit(), 0);
            EXPECT_EQ(helper.readLine(100ms), std::nullopt);
        } else {
            helper.write(hello(1));
            if (closed == 2) {
                EXPECT_EQ(helper.readMessage().at("id"), 1);
            }
            helper.write(hello(2));
            EXPECT_EQ(helper.waitForExit(200ms), -1);
            EXPECT_EQ(helper.closeAndWait(), 0);
        }
        EXPECT_EQ(helper.stderrText(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ChannelEnd, ::testing::Values(Channel::pipes, Channel::socketPair),
                         [](const auto& info) { return std::string(channelName(info.param)); });

}  // namespace
}  // namespace nh::e2e
