#include "core/input.h"

#include "base/guarded.h"

#include <algorithm>
#include <bit>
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

void LineSplitter::keep(std::string_view bytes) {
    if (dropping_) return;
    if (pending_.size() + bytes.size() > maxLine_) {
        // Too long: neither this nor what comes up to its LF is kept.
        dropping_ = true;
        std::string().swap(pending_);
        return;
    }
    // Grown in powers of two up to the maximum, never past it: a line near
    // the maximum is not copied into twice the room it needs. A line there is
    // no memory to hold goes as a line too long does.
    const std::size_t needed = pending_.size() + bytes.size();
    const bool kept = runGuarded([&] {
        if (needed > pending_.capacity())
            pending_.reserve(std::min(std::bit_ceil(std::max(needed, 2 * pending_.capacity())), maxLine_));
        pending_.append(bytes);
    });
    if (!kept) {
        dropping_ = true;
        std::string().swap(pending_);
    }
}

void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine) {
    for (;;) {
        const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
        if (!lf) {
            keep(bytes);
            return;
        }
        const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
        if (dropping_) {
            dropping_ = false;
        } else if (pending_.empty()) {
            // A whole line inside `bytes` goes out without being copied.
            if (len <= maxLine_) onLine(withoutCr(bytes.substr(0, len)));
        } else {
            keep(bytes.substr(0, len));
            if (!dropping_) onLine(withoutCr(pending_));
            dropping_ = false;
            // A line that needed a large buffer does not keep it.
            if (pending_.capacity() > (1u << 20))
                std::string().swap(pending_);
            else
                pending_.clear();
        }
        bytes.remove_prefix(len + 1);
    }
}

std::size_t ReadAhead::freePlaces() {
    std::size_t taken = taken_.load();
    if (taken < kRequests && bytes_.load() < kBytes) return kRequests - taken;
    for (;;) {
        // Sequentially consistent: either these loads see the release that
        // makes room, or that release sees readerWaits_ set.
        readerWaits_.store(1);
        taken = taken_.load();
        if (taken <= kRequests / 2 && bytes_.load() <= kBytes / 2) {
            readerWaits_.store(0);
            return kRequests - taken;
        }
        readerWaits_.wait(1);  // until a release has set it to 0
    }
}

void ReadAhead::release() { wakeIfRoom(taken_.fetch_sub(1) - 1, bytes_.load()); }

void ReadAhead::releaseBytes(std::size_t bytes) {
    if (bytes) wakeIfRoom(taken_.load(), bytes_.fetch_sub(bytes) - bytes);
}

void ReadAhead::wakeIfRoom(std::size_t taken, std::size_t bytes) {
    if (taken > kRequests / 2 || bytes > kBytes / 2 || readerWaits_.load() == 0) return;
    // One wake-up per wait: the first release to clear the flag sends it.
    if (readerWaits_.exchange(0) == 1) readerWaits_.notify_one();
}

void readRequests(int fd, ReadAhead& readAhead, const HandOver& handOver) {
    // Memory that runs out on this thread is waited for (retryUntilDone):
    // dropped, it would take a request that was read, or the reader itself,
    // with it, and it comes back as the main thread answers what it holds.
    constexpr std::size_t kBufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer;
    retryUntilDone([&] { buffer.reset(new char[kBufferSize]); });  // untouched until read into
    LineSplitter lines;
    std::unique_ptr<RequestBatch> batch;
    const auto newBatch = [&] { retryUntilDone([&] { batch = std::make_unique<RequestBatch>(); }); };
    newBatch();
    std::size_t places = 0;  // left for `batch`
    const auto flush = [&] {
        places = 0;
        if (batch->requests.empty()) {
            // Only lines that were no request took from this memory.
            batch->memory.release();
            return;
        }
        batch->memory.seal();
        batch->takenBytes = batch->memory.bytes();
        readAhead.take(batch->requests.size(), batch->takenBytes);
        handOver(std::move(batch));
        newBatch();
    };
    const std::function<void(std::string_view)> onLine = [&](std::string_view line) {
        if (places == 0) {
            // The main thread gets what is parsed before the reader waits.
            flush();
            places = readAhead.freePlaces();
            runGuarded([&] { batch->requests.reserve(std::min<std::size_t>(places, 256)); });
        }
        auto request = readRequest(line, batch->memory);
        if (request) {
            // Moved only when it fits: push_back leaves it as it was when
            // the vector cannot grow.
            retryUntilDone([&] { batch->requests.push_back(std::move(*request)); });
            --places;
        }
        // The next line goes to a batch of its own, after a wait if the bytes
        // handed over are at their bound.
        if (readAhead.bytesTaken() + batch->memory.bytes() >= ReadAhead::kBytes) places = 0;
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
        if (n <= 0) {
            flush();
            return;
        }
        lines.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)), onLine);
        flush();
    }
}

}  // namespace nh
