// The reading side of the channel: lines, the hand-over in batches and the
// read-ahead bound.
#include "core/input.h"

#include "core/failing_allocation.h"
#include "support/pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace nh {
namespace {

using namespace std::chrono_literals;
using test::Pipe;

std::string hello(int id) { return "{\"id\":" + std::to_string(id) + ",\"type\":\"hello\"}\n"; }

// What readRequests hands over, taken by the test as the main thread would.
class Batches {
public:
    // `readAhead`: the bytes of each batch are given back to it at once.
    explicit Batches(ReadAhead* readAhead = nullptr) : readAhead_(readAhead) {}

    HandOver handOver() {
        return [this](std::unique_ptr<RequestBatch> batch) {
            std::lock_guard lock(mutex_);
            sizes.push_back(batch->requests.size());
            // Copied out of the batch's memory, which goes with the batch.
            for (auto& r : batch->requests)
                queued_.push_back(
                    Request{json::object(r.message, json::storage_ptr()), json::string(r.idText, json::storage_ptr())});
            if (readAhead_) readAhead_->releaseBytes(batch->memory.bytes());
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
    ReadAhead* readAhead_;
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
    Batches batches(&readAhead);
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
    Batches batches(&readAhead);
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

TEST(ReadAhead, TheReaderWaitsAtTheBoundUntilHalfThePlacesAreFree) {
    ReadAhead readAhead;
    EXPECT_EQ(readAhead.freePlaces(), ReadAhead::kRequests);
    readAhead.take(1000);
    EXPECT_EQ(readAhead.freePlaces(), ReadAhead::kRequests - 1000);
    readAhead.take(ReadAhead::kRequests - 1000);
    // Every place is taken: the reader waits. (Only a reader that asks while
    // every place is taken waits; one that asks after a release goes on with
    // what is free. So the releases begin once it has asked.)
    std::atomic<bool> asking{false};
    std::atomic<std::size_t> freed{0};
    std::thread reader([&] {
        asking = true;
        freed = readAhead.freePlaces();
    });
    while (!asking) std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
    // One short of half free: it must still be waiting.
    for (std::size_t i = 0; i + 1 < ReadAhead::kRequests / 2; ++i) readAhead.release();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(freed, 0u);
    // Half free: it goes on, with the half that is free.
    readAhead.release();
    reader.join();
    EXPECT_EQ(freed, ReadAhead::kRequests / 2);
    // Releases below the half wake nobody and free their places.
    for (std::size_t i = 0; i < 10; ++i) readAhead.release();
    EXPECT_EQ(readAhead.freePlaces(), ReadAhead::kRequests / 2 + 10);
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
    Batches batches(&readAhead);
    readRequests(input.read, readAhead, batches.handOver());
    writer.join();
    EXPECT_EQ(batches.take(readAhead).size(), 3u);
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

TEST(LineSplitter, DropsALineLongerThanTheMaximumUpToItsLf) {
    // Lines of at most 8 bytes, fed whole and in pieces of every size.
    const std::string input = "12345678\n123456789\nshort\n" + std::string(100, 'x') + "\r\n\nlast\n";
    const std::vector<std::string> expected{"12345678", "short", "", "last"};
    for (std::size_t piece = 1; piece <= input.size(); ++piece) {
        std::vector<std::string> lines;
        LineSplitter splitter(8);
        for (std::size_t at = 0; at < input.size(); at += piece)
            splitter.feed(std::string_view(input).substr(at, piece), [&](std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(lines, expected) << "pieces of " << piece;
    }
}

// A line there is no memory to hold goes as a line too long does: dropped up
// to its LF, and the reader goes on with the next.
TEST(LineSplitter, DropsALineThereIsNoMemoryToHold) {
    if (!test::canFailAllocations()) GTEST_SKIP() << "allocations cannot be made to fail in this build";
    std::vector<std::string> lines;
    LineSplitter splitter;
    auto collect = [&](std::string_view l) { lines.emplace_back(l); };
    splitter.feed("first\nthe start of a line", collect);
    test::failAllocation(1);
    splitter.feed(" and more of it", collect);
    const bool failed = test::allocationFailed();
    test::failAllocation(0);
    ASSERT_TRUE(failed);
    splitter.feed(" up to its end\nnext\n", collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "next"}));
}

}  // namespace
}  // namespace nh
