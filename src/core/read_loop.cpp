#include "core/read_loop.h"

#include "core/line_splitter.h"
#include "core/parse_request.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace nh {

void readLoop(int fd, const std::function<void(Request)>& submit) {
    constexpr std::size_t kBufferSize = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);  // untouched until read into
    LineSplitter lines;
    const std::function<void(std::string_view)> onLine = [&](std::string_view line) {
        if (auto request = readRequest(line)) submit(std::move(*request));
    };
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), kBufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        lines.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)), onLine);
    }
}

}  // namespace nh
