#include "platform/macos/backends.h"
#include "platform/macos/calendar/color.h"

#include <CoreGraphics/CoreGraphics.h>

#include <type_traits>

namespace nh::macos {
namespace {

// The seam hands out components as doubles, which CGFloat is on every 64-bit Mac.
static_assert(std::is_same_v<CGFloat, double>);

class MacColors final : public Colors {
public:
    std::unique_ptr<const Color> convertToSrgb(const Color& color) override {
        const auto* source = dynamic_cast<const MacColor*>(&color);
        if (!source) return nullptr;
        CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        CGColorRef converted = CGColorCreateCopyByMatchingToColorSpace(srgb, kCGRenderingIntentDefault,
                                                                       source->color(), nullptr);
        CGColorSpaceRelease(srgb);
        if (!converted) return nullptr;
        return std::make_unique<MacColor>(converted);
    }

    std::optional<std::span<const double>> components(const Color& color) override {
        const auto* source = dynamic_cast<const MacColor*>(&color);
        if (!source) return std::nullopt;
        const CGFloat* components = CGColorGetComponents(source->color());
        if (!components) return std::nullopt;
        return std::span<const double>(components, CGColorGetNumberOfComponents(source->color()));
    }
};

}  // namespace

Colors& colors() {
    static MacColors colors;
    return colors;
}

}  // namespace nh::macos
