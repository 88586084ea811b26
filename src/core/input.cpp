#include "core/input.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace nh {
namespace {

std::string_view withoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine) {
    // Whole lines inside `bytes` go out without being copied.
    if (pending_.empty()) {
        for (;;) {
            const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
            if (!lf) break;
            const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
            onLine(withoutCr(bytes.substr(0, len)));
            bytes.remove_prefix(len + 1);
        }
        pending_.assign(bytes);
        return;
    }
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    if (!lf) {
        pending_.append(bytes);
        return;
    }
    const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    pending_.append(bytes.substr(0, len));
    onLine(withoutCr(pending_));
    pending_.clear();
    feed(bytes.substr(len + 1), onLine);
}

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
