#include "platform/sim/images/drawing.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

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

namespace {

// How much of a pixel lies inside a shape, from the signed distance of its
// centre to the shape's edge (negative inside): a one-pixel soft edge.
float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float roundedSquareDistance(float x, float y, float centre, float half, float radius) {
    const float qx = std::abs(x - centre) - (half - radius);
    const float qy = std::abs(y - centre) - (half - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

Pixels draw(int edge) {
    Pixels icon{edge, edge, std::vector<std::uint8_t>(static_cast<std::size_t>(edge) * edge * 4)};
    const float centre = edge / 2.0f;
    const float half = edge * 0.40f;
    const float radius = edge * 0.09f;
    const float ringOuter = edge * 0.22f, ringInner = edge * 0.15f;
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float body = coverage(roundedSquareDistance(px, py, centre, half, radius));
            if (body <= 0.0f) continue;
            const float r = std::hypot(px - centre, py - centre);
            const float ring = std::min(coverage(r - ringOuter), coverage(ringInner - r));
            // A vertical gradient from light to darker grey, the ring in white.
            const float grey = 200.0f - 70.0f * (py / edge);
            const float value = grey + (250.0f - grey) * ring;
            std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * edge + x) * 4];
            p[0] = p[1] = static_cast<std::uint8_t>(value);
            p[2] = static_cast<std::uint8_t>(std::min(255.0f, value + 12.0f));
            p[3] = static_cast<std::uint8_t>(body * 255.0f + 0.5f);
        }
    }
    return icon;
}

}  // namespace

std::shared_ptr<const Pixels> genericIcon() {
    static const std::shared_ptr<const Pixels> icon = std::make_shared<const Pixels>(draw(256));
    return icon;
}

}  // namespace nh::sim
