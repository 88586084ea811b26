#pragma once

#include <cstdint>
#include <optional>

namespace nh {

// The icon size in points: the requested integer clamped to 16..128, or 32
// when none was given.
int iconSize(std::optional<std::int64_t> requested);

}  // namespace nh
