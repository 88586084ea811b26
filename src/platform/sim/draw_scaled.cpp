#include "platform/sim/draw_scaled.h"

#include <stb_image_resize.h>

namespace nh::sim {
namespace {

// Source over destination, both with straight (not premultiplied) alpha.
void compositeOver(const std::uint8_t* source, std::uint8_t* target, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, source += 4, target += 4) {
        const unsigned sa = source[3];
        if (sa == 255 || target[3] == 0) {
            for (int c = 0; c < 4; ++c) target[c] = source[c];
            continue;
        }
        if (sa == 0) continue;
        const float s = sa / 255.0f;
        const float d = target[3] / 255.0f * (1.0f - s);
        const float a = s + d;
        for (int c = 0; c < 3; ++c)
            target[c] = static_cast<std::uint8_t>((source[c] * s + target[c] * d) / a + 0.5f);
        target[3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
    }
}

}  // namespace

void drawScaled(const Pixels& image, Pixels& canvas) {
    if (image.width <= 0 || image.height <= 0 || canvas.width <= 0 || canvas.height <= 0) return;
    if (image.width == canvas.width && image.height == canvas.height) {
        // Drawn at its own size: nothing to filter.
        compositeOver(image.rgba.data(), canvas.rgba.data(), canvas.rgba.size() / 4);
        return;
    }
    std::vector<std::uint8_t> scaled(canvas.rgba.size());
    if (!stbir_resize_uint8_srgb(image.rgba.data(), image.width, image.height, 0, scaled.data(), canvas.width,
                                 canvas.height, 0, 4, 3, 0))
        return;
    compositeOver(scaled.data(), canvas.rgba.data(), scaled.size() / 4);
}

}  // namespace nh::sim
