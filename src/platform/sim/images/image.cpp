#include "platform/sim/images/image.h"

#include "platform/sim/images/png.h"

#include <algorithm>
#include <numeric>

namespace nh::sim {
namespace {

std::int64_t area(const SimImage::Representation& rep) { return std::int64_t{rep.width} * rep.height; }

}  // namespace

SimImage::SimImage(std::shared_ptr<const Pixels> pixels) {
    Representation rep;
    rep.width = pixels->width;
    rep.height = pixels->height;
    rep.pixels = std::move(pixels);
    reps_.push_back(std::move(rep));
}

const Pixels* SimImage::decoded(std::size_t index) const {
    Representation& rep = reps_[index];
    if (!rep.pixels && rep.file) {
        // What decoding costs is charged before it starts, whether it then
        // succeeds or not.
        std::optional<Pixels> pixels;
        if (area(rep) <= decodingLeft_) {
            decodingLeft_ -= area(rep);
            pixels = decodePng(rep.png);
        }
        // A representation that does not decode, or not to the size it
        // declared, or not within what is left, is dropped for good.
        if (pixels && pixels->width == rep.width && pixels->height == rep.height)
            rep.pixels = std::make_shared<const Pixels>(std::move(*pixels));
        rep.file.reset();
        rep.png = {};
    }
    return rep.pixels.get();
}

const Pixels* SimImage::firstDecoded(std::vector<std::size_t> order) const {
    for (std::size_t index : order) {
        if (const Pixels* pixels = decoded(index)) return pixels;
    }
    return fallback_.get();
}

const Pixels* SimImage::pixelsFor(int edge) const {
    std::vector<std::size_t> order(reps_.size());
    std::iota(order.begin(), order.end(), 0);
    auto fills = [&](std::size_t i) { return reps_[i].width >= edge && reps_[i].height >= edge; };
    // Those that fill the square, smallest first; then the others, largest first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (fills(a) != fills(b)) return fills(a);
        return fills(a) ? area(reps_[a]) < area(reps_[b]) : area(reps_[a]) > area(reps_[b]);
    });
    return firstDecoded(std::move(order));
}

const Pixels* SimImage::largest() const {
    std::vector<std::size_t> order(reps_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return area(reps_[a]) > area(reps_[b]); });
    return firstDecoded(std::move(order));
}

}  // namespace nh::sim
