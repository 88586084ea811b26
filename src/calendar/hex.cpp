#include "calendar/hex.h"

#include "base/hex.h"

#include <algorithm>
#include <cmath>

namespace nh::calendar {

std::optional<std::string> hex(Colors& colors, const Color* color) {
    if (!color) return std::nullopt;
    const std::unique_ptr<const Color> srgb = colors.convertToSrgb(*color);
    if (!srgb) return std::nullopt;
    const auto components = colors.components(*srgb);
    if (!components || components->size() < 3) return std::nullopt;
    std::string text(7, '#');
    for (std::size_t i = 0; i < 3; ++i) {
        const double c = (*components)[i];
        if (!std::isfinite(c)) return std::nullopt;
        const auto byte = static_cast<unsigned>(std::clamp(c, 0.0, 1.0) * 255.0);
        text[1 + 2 * i] = lowerHexDigit(byte >> 4);
        text[2 + 2 * i] = lowerHexDigit(byte);
    }
    return text;
}

}  // namespace nh::calendar
