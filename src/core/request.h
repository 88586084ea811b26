#pragma once

#include "core/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace nh {

// Deepest nesting of arrays and objects that an incoming line may have. Far
// above anything a host sends, far below what could exhaust a stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The request object on one input line (its terminator already removed), or
// none when the line is not exactly one JSON object: malformed, several
// values, a top level that is not an object, a NUL byte, ill-formed UTF-8,
// nesting deeper than kMaxJsonDepth, or a number whose value, rounded to a
// double, is not finite (1e400; but 0e1000, 1e-400 and 1e-2147483648 are
// zero, whatever their exponent).
std::optional<json::object> parseRequest(std::string_view line);

// A request as the reader hands it to the main thread.
struct Request {
    json::object message;
    // The id's number exactly as the line writes it, when the id is a number
    // that json::value holds only as a double (an integer beyond the 64-bit
    // range, a fraction, an exponent), so that the reply can echo the very
    // same number; empty for every other id.
    std::string idText;
};

// The request on one input line (see parseRequest) with its id's text where
// that is needed to echo the id exactly.
std::optional<Request> readRequest(std::string_view line);

// The text of the number that is the value of the top-level "id" member of
// `line` (the last one, as for the parsed object, when there are several), as
// written; empty when that value is no number or the line is no JSON object.
std::string idNumberText(std::string_view line);

}  // namespace nh
