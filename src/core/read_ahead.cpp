#include "core/read_ahead.h"

namespace nh {

std::size_t ReadAhead::freePlaces() {
    std::size_t taken = taken_.load();
    if (taken < kRequests) return kRequests - taken;
    for (;;) {
        // Sequentially consistent: either this load sees the release that
        // frees half the places, or that release sees readerWaits_ set.
        readerWaits_.store(1);
        taken = taken_.load();
        if (taken <= kRequests / 2) {
            readerWaits_.store(0);
            return kRequests - taken;
        }
        readerWaits_.wait(1);  // until a release has set it to 0
    }
}

void ReadAhead::release() {
    const std::size_t taken = taken_.fetch_sub(1) - 1;
    if (taken > kRequests / 2 || readerWaits_.load() == 0) return;
    // One wake-up per wait: the first release to clear the flag sends it.
    if (readerWaits_.exchange(0) == 1) readerWaits_.notify_one();
}

}  // namespace nh
