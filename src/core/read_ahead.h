#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace nh {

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

}  // namespace nh
