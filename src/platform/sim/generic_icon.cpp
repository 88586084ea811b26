#include "platform/sim/generic_icon.h"

#include <algorithm>
#include <cmath>

namespace nh::sim {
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
