// How the helper ends when the host closes one end of the channel or both,
// against whichever backend the build has: the ends of pipes and the failed
// writes they cause are the operating system's.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace nh::e2e {
namespace {

std::string hello(int id) { return "{\"id\":" + std::to_string(id) + ",\"type\":\"hello\"}\n"; }

// Writes requests without reading any reply until the helper stops taking
// them: its read-ahead (1024 requests) is full and its main thread is stuck
// writing into the full output pipe. Returns how many were written.
int floodUntilStuck(HelperProcess& helper) {
    fcntl(helper.stdinFd(), F_SETFL, O_NONBLOCK);
    int written = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    // A pause of a slow helper with fewer requests than its read-ahead is no
    // stop; the generous limit is for a helper that never reads at all.
    while ((written <= 1024 || std::chrono::steady_clock::now() - lastProgress < 300ms) &&
           std::chrono::steady_clock::now() - start < 60s) {
        const std::string request = hello(written);
        // At most PIPE_BUF bytes: written whole or not at all.
        if (::write(helper.stdinFd(), request.data(), request.size()) > 0) {
            ++written;
            lastProgress = std::chrono::steady_clock::now();
        } else if (errno == EAGAIN) {
            std::this_thread::sleep_for(1ms);
        }
    }
    return written;
}

TEST(ChannelEnd, AHostThatClosesItsInputGetsEveryReplyThenTheEnd) {
    // The host closes its input while the helper is stuck writing replies
    // that nobody reads yet: once the host reads, every request it wrote is
    // answered, in order, and the helper ends with status 0.
    HelperProcess helper;
    const int written = floodUntilStuck(helper);
    EXPECT_GT(written, 1024);  // more than the helper reads ahead
    helper.closeInput();
    for (int i = 0; i < written; ++i) {
        const auto reply = helper.readMessage();
        ASSERT_EQ(reply.at("id"), i);
    }
    EXPECT_EQ(helper.readLine(), std::nullopt);
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(ChannelEnd, AHostThatClosesBothEndsEndsTheHelperAtOnce) {
    HelperProcess helper;
    EXPECT_GT(floodUntilStuck(helper), 1024);
    helper.closeInput();
    helper.closeOutput();
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

TEST(ChannelEnd, AHostThatClosesOnlyTheOutputEndsTheHelperAtItsNextWrite) {
    HelperProcess helper;
    EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("id"), 1);
    helper.closeOutput();
    helper.write(hello(2));  // its reply cannot be written
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

}  // namespace
}  // namespace nh::e2e
