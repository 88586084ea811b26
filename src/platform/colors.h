#pragma once

#include <memory>
#include <optional>
#include <span>

namespace nh {

// A colour as the platform holds it (a colour space and components in it).
// Only the platform's colour service looks inside.
class Color {
public:
    virtual ~Color() = default;
};

// The platform's colour conversion.
class Colors {
public:
    virtual ~Colors() = default;

    // A copy of `color` converted to the sRGB colour space with the default
    // rendering intent, or none (null) when it cannot be converted.
    virtual std::unique_ptr<const Color> convertToSrgb(const Color& color) = 0;

    // The colour's components in its colour space (for sRGB: red, green,
    // blue, alpha), valid while `color` lives; none when it has none.
    virtual std::optional<std::span<const double>> components(const Color& color) = 0;
};

}  // namespace nh
