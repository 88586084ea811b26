#pragma once

#include <string>
#include <string_view>

namespace nh {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing
// above U+10FFFF).
bool isValidUtf8(std::string_view text);

// `bytes` read as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8WithReplacement(std::string_view bytes);

}  // namespace nh
