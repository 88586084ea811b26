#pragma once

#include "core/message.h"

#include <optional>
#include <string_view>

namespace nh {

// Deepest nesting of arrays and objects that an incoming line may have. Far
// above anything a host sends, far below what could exhaust a stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The request object on one input line (its terminator already removed), or
// none when the line is not exactly one JSON object: malformed, several
// values, a top level that is not an object, a NUL byte, ill-formed UTF-8,
// nesting deeper than kMaxJsonDepth, or a number too large to be finite.
std::optional<json::object> parseRequest(std::string_view line);

}  // namespace nh
