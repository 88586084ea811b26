#pragma once

#include "core/request.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nh {

// The reading side of the channel: bytes to lines, lines to requests, and
// requests handed to the main thread in batches, no more than it can take.

// The longest line that is read: a longer one is dropped up to its LF,
// without being held, like any line that is no request.
inline constexpr std::size_t kMaxLineBytes = 128u << 20;

// Cuts a byte stream into lines at each LF. Each line is passed on without
// its LF and without one CR before it. Bytes after the last LF wait for more
// input, up to `maxLine` bytes; a line longer than that is not passed on, and
// its bytes are dropped as they come, up to its LF.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLine = kMaxLineBytes) : maxLine_(maxLine) {}

    void feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine);

private:
    // Keeps `bytes` (no LF among them) as the start of a line, or drops them
    // when the line grows too long.
    void keep(std::string_view bytes);

    std::size_t maxLine_;
    std::string pending_;     // the start of a line whose LF has not come yet
    bool dropping_ = false;   // the current line is too long: dropped up to its LF
};

// Bounds how many requests, and how many bytes of parsed requests, the
// reader may hand over before the main loop has handled them. Past either
// bound the reader stops reading until the main loop catches up, so a host
// that writes faster than the helper answers is held back by the pipe
// instead of growing the helper's memory without bound.
//
// Neither side makes a system call per request: the counts are atomic, the
// reader sleeps only when a bound is reached, and the main thread wakes it
// only once both counts are at half their bound again, so that it goes on
// with many requests per wake-up.
class ReadAhead {
public:
    static constexpr std::size_t kRequests = 1024;
    static constexpr std::size_t kBytes = 64u << 20;

    // Reader: how many requests it may hand over now, at least one. When
    // every place is taken, or kBytes are, waits until half of the places
    // and half of the bytes are free.
    std::size_t freePlaces();
    // Reader: `count` requests are being handed over, holding `bytes`; at
    // most the number that freePlaces() returned last, less those taken since.
    void take(std::size_t count, std::size_t bytes = 0) {
        bytes_.fetch_add(bytes);
        taken_.fetch_add(count);
    }
    // Reader: the bytes handed over and not yet given back.
    std::size_t bytesTaken() const { return bytes_.load(); }
    // Main thread: a request handed over has been handled.
    void release();
    // Main thread: `bytes` handed over have been given back.
    void releaseBytes(std::size_t bytes);

private:
    // Main thread: wakes the reader if it waits and both counts are at half.
    void wakeIfRoom(std::size_t taken, std::size_t bytes);

    std::atomic<std::size_t> taken_{0};
    std::atomic<std::size_t> bytes_{0};
    // 1 while the reader waits for places (or is about to), until a release
    // sets it back to 0 and wakes it. An atomic wait rather than a condition
    // variable: under stress, the same hand-over built on glibc 2.36's
    // condition variable now and then left the reader asleep with every place
    // free (the test ReadAhead.EveryWaitForPlacesEnds).
    std::atomic<std::uint32_t> readerWaits_{0};
};

// Hands a batch of requests, in arrival order, with their memory to the main
// thread; it throws nothing (a receiver that runs out of memory tries again).
// The memory is sealed (BatchMemory::seal), so that it stays the size the
// read-ahead counted. The receiver gives exactly those bytes back
// (releaseBytes(batch->takenBytes)) once it has released the memory.
using HandOver = std::function<void(std::unique_ptr<RequestBatch> batch)>;

// Reads requests from `fd` until its input ends and hands them over in
// batches: all the requests parsed from one read in one call of `handOver`,
// except that a batch takes no more than the free places of `readAhead`, and
// ends once the bytes handed over and its own reach ReadAhead::kBytes; then
// the reader waits before it parses on. Lines that are not one JSON object
// are dropped without a trace, lines longer than kMaxLineBytes unread, and a
// last line without its LF is not a request, nor a line that there is no
// memory to hold (as a line too long). Memory that runs out for a request
// that was read, or for the reader's own work, is waited for: every request
// read is handed over. Returns at the end of input (or on a read error),
// when every request read has been handed over.
void readRequests(int fd, ReadAhead& readAhead, const HandOver& handOver);

}  // namespace nh
