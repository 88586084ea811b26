#include "core/read_ahead.h"

#include <poll.h>

namespace nh {

bool ReadAhead::acquire(int fd) {
    using namespace std::chrono_literals;
    while (!places_.try_acquire_for(10ms)) {
        pollfd p{fd, 0, 0};  // hang-ups and errors are always reported
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
    }
    return true;
}

}  // namespace nh
