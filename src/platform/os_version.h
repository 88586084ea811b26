#pragma once

#include <compare>
#include <optional>
#include <string_view>

namespace nh {

struct OsVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    auto operator<=>(const OsVersion&) const = default;
};

// "14", "14.5" or "14.5.1"; missing parts are 0. Anything else is no version.
std::optional<OsVersion> parseOsVersion(std::string_view text);

}  // namespace nh
