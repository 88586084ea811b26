#include "platform/sim/images/icns.h"

#include "platform/sim/images/png.h"

#include <algorithm>
#include <cstdint>

namespace nh::sim {

std::vector<std::string_view> icnsPngMembers(std::string_view bytes) {
    constexpr std::size_t kHeader = 8;       // four-letter type, big-endian length
    constexpr std::size_t kMaxMembers = 256;  // far more than any icon file holds
    std::vector<std::string_view> members;
    if (bytes.size() < kHeader || !bytes.starts_with("icns")) return members;
    const std::size_t end = std::min<std::size_t>(bigEndian32(bytes, 4), bytes.size());
    std::size_t at = kHeader;
    for (std::size_t n = 0; at <= end && end - at >= kHeader && n < kMaxMembers; ++n) {
        const std::size_t length = bigEndian32(bytes, at + 4);
        if (length < kHeader || length > end - at) break;
        const std::string_view data = bytes.substr(at + kHeader, length - kHeader);
        if (data.starts_with(kPngSignature)) members.push_back(data);
        at += length;
    }
    return members;
}

}  // namespace nh::sim
