#include "core/write_line.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace nh {

bool writeLine(int fd, std::string_view line) {
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool outputClosed(int fd) {
    // POLLOUT, for macOS reports a hang-up only for a descriptor watched for
    // something; a pipe whose reader is gone gives POLLERR on Linux and
    // POLLHUP on macOS.
    pollfd out{fd, POLLOUT, 0};
    return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL));
}

}  // namespace nh
