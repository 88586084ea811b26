#include "core/read_ahead.h"

namespace nh {

std::size_t ReadAhead::freePlaces() {
    std::size_t taken = taken_.load();
    if (taken < kRequests) return kRequests - taken;
    std::unique_lock lock(mutex_);
    // Sequentially consistent: either release() sees readerWaits_ set, or
    // this load sees its count.
    readerWaits_.store(true);
    freed_.wait(lock, [this, &taken] {
        taken = taken_.load();
        return taken <= kRequests / 2;
    });
    readerWaits_.store(false);
    return kRequests - taken;
}

void ReadAhead::release() {
    const std::size_t taken = taken_.fetch_sub(1) - 1;
    if (taken > kRequests / 2 || !readerWaits_.load()) return;
    std::lock_guard lock(mutex_);
    if (!readerWaits_.load()) return;
    // Cleared here, so that the releases before the reader runs again do not
    // wake it again.
    readerWaits_.store(false);
    freed_.notify_one();
}

}  // namespace nh
