#pragma once

// A platform colour, shared by the event store (calendar colours) and the
// colour conversion. Included only by the backend's .mm files.

#include "platform/colors.h"

#include <CoreGraphics/CoreGraphics.h>

namespace nh::macos {

// Holds one reference to a CGColor and releases it when destroyed.
class MacColor final : public Color {
public:
    // Takes over `owned`, a reference that the caller owns.
    explicit MacColor(CGColorRef owned) : color_(owned) {}
    ~MacColor() override { CGColorRelease(color_); }
    MacColor(const MacColor&) = delete;
    MacColor& operator=(const MacColor&) = delete;

    CGColorRef color() const { return color_; }

private:
    CGColorRef color_;
};

}  // namespace nh::macos
