#pragma once

#include "core/request.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nh {

// The reading side of the channel: bytes to lines, lines to requests, and
// requests handed to the main thread in batches, no more than it can take.

// Cuts a byte stream into lines at each LF, with no limit on a line's length.
// Each line is passed on without its LF and without one CR before it. Bytes
// after the last LF wait for more input.
class LineSplitter {
public:
    void feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine);

private:
    std::string pending_;  // the start of a line whose LF has not come yet
};

// Bounds how many requests the reader may hand over before the main loop has
// handled them. Past the bound the reader stops reading until the main loop
// catches up, so a host that writes faster than the helper answers is held
// back by the pipe instead of growing the helper's memory without bound.
//
// Neither side makes a system call per request: the count is atomic, the
// reader sleeps only when every place is taken, and the main thread wakes it
// only once half of them are free again, so that it goes on with many
// requests per wake-up.
class ReadAhead {
public:
    static constexpr std::size_t kRequests = 1024;

    // Reader: how many requests it may hand over now, at least one. When
    // every place is taken, waits until half of them are free.
    std::size_t freePlaces();
    // Reader: `count` requests are being handed over; at most the number
    // that freePlaces() returned last, less those taken since.
    void take(std::size_t count) { taken_.fetch_add(count); }
    // Main thread: a request handed over has been handled.
    void release();

private:
    std::atomic<std::size_t> taken_{0};
    // 1 while the reader waits for places (or is about to), until a release
    // sets it back to 0 and wakes it. An atomic wait rather than a condition
    // variable: under stress, the same hand-over built on glibc 2.36's
    // condition variable now and then left the reader asleep with every place
    // free (the test ReadAhead.EveryWaitForPlacesEnds).
    std::atomic<std::uint32_t> readerWaits_{0};
};

// Hands a batch of requests, in arrival order, to the main thread.
using HandOver = std::function<void(std::vector<Request> batch)>;

// Reads requests from `fd` until its input ends and hands them over in
// batches: all the requests parsed from one read in one call of `handOver`,
// except that a batch takes no more than the free places of `readAhead`; when
// none is free the reader waits before it parses on. Lines that are not one
// JSON object are dropped without a trace, and a last line without its LF is
// not a request. Returns at the end of input (or on a read error), when every
// request read has been handed over.
void readRequests(int fd, ReadAhead& readAhead, const HandOver& handOver);

}  // namespace nh
