#pragma once

namespace nh {

// Hexadecimal digits, in ASCII only.

// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

// The digit of `value` (0..15; higher bits are ignored), lower-case or upper-case.
constexpr char lowerHexDigit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }
constexpr char upperHexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace nh
