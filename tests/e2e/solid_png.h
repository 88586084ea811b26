#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nh::e2e {

// A PNG file of one colour (red, green, blue, alpha), `edge` pixels square.
std::string solidPng(std::uint32_t edge, std::array<std::uint8_t, 4> colour);

}  // namespace nh::e2e
