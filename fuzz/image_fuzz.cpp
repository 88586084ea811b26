// The image loader of the simulation on any file (PNG, JPEG, .icns): an image
// it accepts decodes to pixels of the size it declares, within the limits,
// and draws into an icon canvas that encodes as PNG.
#include "platform/sim/images/drawing.h"
#include "platform/sim/images/image_file.h"
#include "platform/sim/images/png.h"

#include <cstdint>
#include <cstdlib>

using namespace nh;

namespace {

void checkPixels(const sim::Pixels* pixels) {
    if (!pixels) return;
    if (!sim::acceptableImageSize(pixels->width, pixels->height) ||
        pixels->rgba.size() != static_cast<std::size_t>(pixels->width) * pixels->height * 4)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = sim::imageFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (!image) return 0;
    const sim::Pixels* pixels = image->pixelsFor(64);
    checkPixels(pixels);
    checkPixels(image->largest());
    if (!pixels) return 0;
    sim::SimCanvas canvas(64);
    sim::drawScaled(*pixels, canvas.pixels);
    if (!sim::encodePng(canvas.pixels)) std::abort();
    return 0;
}
