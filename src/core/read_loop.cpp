#include "core/read_loop.h"

#include "core/line_splitter.h"

#include <cerrno>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace nh {

void readRequests(int fd, ReadAhead& readAhead, const HandOver& handOver) {
    constexpr std::size_t kBufferSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);  // untouched until read into
    LineSplitter lines;
    std::vector<Request> batch;
    std::size_t places = 0;  // left for `batch`
    const auto flush = [&] {
        places = 0;
        if (batch.empty()) return;
        readAhead.take(batch.size());
        handOver(std::move(batch));
        batch = {};
    };
    const std::function<void(std::string_view)> onLine = [&](std::string_view line) {
        auto request = readRequest(line);
        if (!request) return;
        if (places == 0) {
            // The main thread gets what is parsed before the reader waits.
            flush();
            places = readAhead.freePlaces();
        }
        batch.push_back(std::move(*request));
        --places;
    };
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The host made the input non-blocking: wait for it to be readable.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
            continue;
        }
        if (n <= 0) return;
        lines.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)), onLine);
        flush();
    }
}

}  // namespace nh
