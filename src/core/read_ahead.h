#pragma once

#include <chrono>
#include <cstddef>
#include <semaphore>

namespace nh {

// Bounds how many requests the reader may hand over before the main loop has
// handled them. Past the bound the reader stops reading until the main loop
// catches up, so a host that writes faster than the helper answers is held
// back by the pipe instead of growing the helper's memory without bound.
class ReadAhead {
public:
    static constexpr std::ptrdiff_t kRequests = 1024;

    // Takes one place, waiting while all are taken. Gives up, returning
    // false, when the input `fd` is hung up meanwhile: the host has closed it,
    // and the input has ended for the helper too.
    bool acquire(int fd);
    // Gives a place back once its request has been handled.
    void release() { places_.release(); }

private:
    std::counting_semaphore<kRequests> places_{kRequests};
};

}  // namespace nh
