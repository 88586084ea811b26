#pragma once

#include "platform/colors.h"

#include <optional>
#include <string>

namespace nh::calendar {

// The colour text "#rrggbb" of a colour: its red, green and blue in sRGB,
// each times 255 truncated toward zero, in lower-case hexadecimal. None when
// there is no colour, it cannot be converted to sRGB, or it has fewer than
// three components. A finite component outside 0..1 is clamped into it, and a
// component that is not finite gives none, so the text is always exactly
// seven characters.
std::optional<std::string> hex(Colors& colors, const Color* color);

}  // namespace nh::calendar
