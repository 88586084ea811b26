#include "platform/sim/images/images.h"

#include "platform/sim/images/drawing.h"
#include "platform/sim/images/image.h"
#include "platform/sim/images/image_file.h"
#include "platform/sim/images/png.h"

namespace nh::sim {

std::unique_ptr<Image> SimImages::load(const std::string& path) {
    // A path the Mac takes no file call for names no file: refused before
    // any work.
    if (path.size() > kMaxPathBytes) return nullptr;
    const auto place = world_.resolve(path);
    if (!place) return nullptr;
    auto image = readImageFile(*place);
    // Loading reads the picture itself: an icon file none of whose members
    // decodes is no image.
    if (!image || !image->largest()) return nullptr;
    return image;
}

std::unique_ptr<Canvas> SimImages::canvas(int edge) {
    if (edge <= 0 || edge > kMaxCanvasEdge) return nullptr;
    return std::make_unique<SimCanvas>(edge);
}

void SimImages::draw(const Image& image, Canvas& canvas) {
    const auto* source = dynamic_cast<const SimImage*>(&image);
    auto* target = dynamic_cast<SimCanvas*>(&canvas);
    if (!source || !target) return;
    if (const Pixels* pixels = source->pixelsFor(target->pixels.width)) drawScaled(*pixels, target->pixels);
}

std::optional<std::string> SimImages::png(const Canvas& canvas) {
    const auto* target = dynamic_cast<const SimCanvas*>(&canvas);
    if (!target) return std::nullopt;
    return encodePng(target->pixels);
}

}  // namespace nh::sim
