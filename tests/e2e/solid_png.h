#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nh::e2e {

// A PNG file of `width` × `height` pixels given as red, green, blue, alpha
// bytes, row by row. `smallest` compresses as far as zlib goes, for pictures
// that are large and plain.
std::string rgbaPng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                    bool smallest = false);

// A PNG file of one colour (red, green, blue, alpha), `edge` pixels square.
std::string solidPng(std::uint32_t edge, std::array<std::uint8_t, 4> colour);

}  // namespace nh::e2e
