#include "apps/icon_size.h"

#include <algorithm>

namespace nh {

int iconSize(std::optional<std::int64_t> requested) {
    return static_cast<int>(std::clamp<std::int64_t>(requested.value_or(32), 16, 128));
}

}  // namespace nh
