#pragma once

#include "platform/sim/pixels.h"

namespace nh::sim {

// Draws the whole of `image` scaled to fill the whole of `canvas`
// (stb_image_resize: sRGB-aware, alpha-weighted, a Mitchell filter when
// shrinking), composited over the canvas's pixels (source over).
void drawScaled(const Pixels& image, Pixels& canvas);

}  // namespace nh::sim
