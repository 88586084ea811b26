#include "core/line_splitter.h"

#include <cstring>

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

}  // namespace nh
