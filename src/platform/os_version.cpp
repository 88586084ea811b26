#include "platform/os_version.h"

#include <charconv>

namespace nh {

std::optional<OsVersion> parseOsVersion(std::string_view text) {
    int parts[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc{} || parts[i] < 0) return std::nullopt;
        p = next;
        if (p == end) return OsVersion{parts[0], parts[1], parts[2]};
        if (*p != '.' || i == 2) return std::nullopt;
        ++p;
    }
    return std::nullopt;
}

}  // namespace nh
