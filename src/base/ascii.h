#pragma once

#include <string>
#include <string_view>

namespace nh {

// Case in ASCII only, whatever the process's locale: bytes outside A..Z and
// a..z, UTF-8 sequences included, are left as they are.

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with every ASCII capital made lower-case.
std::string asciiLowered(std::string_view text);

// True when `a` and `b` are equal once both are lower-cased.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `text` starts with `prefix`, ignoring ASCII case.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace nh
