#pragma once

#include <cstdint>
#include <vector>

namespace nh::sim {

// A decoded image: 8-bit red, green, blue and alpha (not premultiplied) per
// pixel, rows top to bottom.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The largest images the simulation decodes, checked against the sizes an
// image file declares before any pixel memory is allocated: at most 16384
// pixels each way and 2^24 pixels (64 MiB decoded) in all.
constexpr std::int64_t kMaxImageEdge = 16384;
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 24;

inline bool acceptableImageSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageEdge && height <= kMaxImageEdge &&
           width * height <= kMaxImagePixels;
}

}  // namespace nh::sim
