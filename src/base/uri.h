#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// Pieces of URI text (RFC 3986) that several readers share.

// True when `text` holds a percent-encoded octet at `at`: "%" and two
// hexadecimal digits.
bool isPercentEscape(std::string_view text, std::size_t at);

// Appends the percent-encoded octet of `byte` ("%" and two upper-case digits).
void appendPercentEscape(std::string& out, char byte);

// Appends `text` to `out` with every percent-encoded octet decoded; false,
// with `out` holding part of it, when a "%" is not followed by two
// hexadecimal digits. The bytes decoded may be anything, NUL included.
bool appendPercentDecoded(std::string& out, std::string_view text);

// What follows the scheme of a "mailto:" URL (the scheme in any case), as
// written, not decoded; none for any other text.
std::optional<std::string_view> mailtoAddressText(std::string_view url);

}  // namespace nh
