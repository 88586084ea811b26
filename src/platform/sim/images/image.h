#pragma once

#include "platform/image.h"
#include "platform/sim/images/pixels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {

// An image as the simulation holds it: one or more representations of one
// picture at different sizes (an icon file holds several), each either
// decoded already or a PNG decoded on first use. Drawing picks the
// representation that suits the canvas, as the platform's images do.
//
// Decoding is bounded per image (and an image serves one request): the PNGs
// decoded on use may declare at most kMaxImagePixels (2^24) pixels together,
// the work of decoding one image of the largest size. A representation that
// would go beyond what is left is not decoded and counts as broken, so an icon
// file of hundreds of large members that each fail at their last row costs no
// more than one of them.
class SimImage final : public Image {
public:
    struct Representation {
        int width = 0;
        int height = 0;
        std::shared_ptr<const Pixels> pixels;        // decoded, or
        std::shared_ptr<const std::string> file;     // the bytes that hold
        std::string_view png;                        // this PNG, inside *file
    };

    explicit SimImage(std::vector<Representation> representations) : reps_(std::move(representations)) {}
    explicit SimImage(std::shared_ptr<const Pixels> pixels);

    // The pixels that best fill an edge × edge square: the smallest
    // representation at least that large each way, else the largest; when one
    // cannot be decoded, the next best. When none decodes, the fallback, if
    // any.
    const Pixels* pixelsFor(int edge) const;
    // The largest representation that decodes, else the fallback, if any.
    const Pixels* largest() const;

    // What the image is drawn as should none of its representations decode
    // (an icon file whose members only look sound).
    void setFallback(std::shared_ptr<const Pixels> pixels) { fallback_ = std::move(pixels); }

    const std::vector<Representation>& representations() const { return reps_; }

private:
    const Pixels* decoded(std::size_t index) const;
    const Pixels* firstDecoded(std::vector<std::size_t> order) const;

    mutable std::vector<Representation> reps_;
    // Pixels that representations may still declare and be decoded.
    mutable std::int64_t decodingLeft_ = kMaxImagePixels;
    std::shared_ptr<const Pixels> fallback_;
};

// A square RGBA canvas, blank (transparent black) when made.
class SimCanvas final : public Canvas {
public:
    explicit SimCanvas(int edge)
        : pixels{edge, edge, std::vector<std::uint8_t>(static_cast<std::size_t>(edge) * edge * 4, 0)} {}
    Pixels pixels;
};

}  // namespace nh::sim
