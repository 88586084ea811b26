#pragma once

#include "platform/colors.h"

#include <array>
#include <string_view>

namespace nh::sim {

// The simulated Mac's colours are all sRGB: red, green, blue, alpha in 0..1.
class SrgbColor final : public Color {
public:
    explicit SrgbColor(std::array<double, 4> rgba) : rgba_(rgba) {}
    std::span<const double> components() const { return rgba_; }

private:
    std::array<double, 4> rgba_;
};

// The colour of a text "#RRGGBB" or "#RRGGBBAA" (hexadecimal digits in either
// case, surrounding white space ignored); none for anything else.
std::unique_ptr<const SrgbColor> parseColorText(std::string_view text);

// Conversion to sRGB: a copy of a simulated colour; none for any other.
class SimColors final : public Colors {
public:
    std::unique_ptr<const Color> convertToSrgb(const Color& color) override;
    std::optional<std::span<const double>> components(const Color& color) override;
};

}  // namespace nh::sim
