#pragma once

#include "platform/colors.h"

#include <optional>
#include <vector>

namespace nh::test {

// A colour for the fake conversion: whether it converts to sRGB, and the
// components it then has.
struct FakeColor final : Color {
    bool convertible = true;
    std::optional<std::vector<double>> components;

    FakeColor(bool convertible, std::optional<std::vector<double>> components)
        : convertible(convertible), components(std::move(components)) {}
};

struct FakeColors : Colors {
    std::unique_ptr<const Color> convertToSrgb(const Color& color) override {
        const auto& c = dynamic_cast<const FakeColor&>(color);
        if (!c.convertible) return nullptr;
        return std::make_unique<FakeColor>(c);
    }
    std::optional<std::span<const double>> components(const Color& color) override {
        const auto& c = dynamic_cast<const FakeColor&>(color);
        if (!c.components) return std::nullopt;
        return std::span<const double>(*c.components);
    }
};

}  // namespace nh::test
