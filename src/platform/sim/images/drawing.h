#pragma once

#include "platform/sim/images/pixels.h"

#include <memory>

namespace nh::sim {

// Draws the whole of `image` scaled to fill the whole of `canvas`
// (stb_image_resize: sRGB-aware, alpha-weighted, a Mitchell filter when
// shrinking), composited over the canvas's pixels (source over).
void drawScaled(const Pixels& image, Pixels& canvas);

// The generic application icon, drawn by the simulation itself once: a grey
// rounded square with a white ring on a transparent ground, 256 × 256.
std::shared_ptr<const Pixels> genericIcon();

}  // namespace nh::sim
