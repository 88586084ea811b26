#include "platform/sim/images/image_file.h"

#include "base/files.h"
#include "platform/sim/images/icns.h"
#include "platform/sim/images/jpeg.h"
#include "platform/sim/images/png.h"

namespace nh::sim {
namespace {

std::unique_ptr<SimImage> decodedImage(std::optional<Pixels> pixels) {
    if (!pixels) return nullptr;
    return std::make_unique<SimImage>(std::make_shared<const Pixels>(std::move(*pixels)));
}

std::unique_ptr<SimImage> iconFileImage(std::string bytes) {
    const auto file = std::make_shared<const std::string>(std::move(bytes));
    std::vector<SimImage::Representation> reps;
    for (std::string_view member : icnsPngMembers(*file)) {
        const auto size = pngSize(member);
        if (!size) continue;
        SimImage::Representation rep;
        rep.width = size->width;
        rep.height = size->height;
        rep.file = file;
        rep.png = member;
        reps.push_back(std::move(rep));
    }
    if (reps.empty()) return nullptr;
    return std::make_unique<SimImage>(std::move(reps));
}

}  // namespace

std::unique_ptr<SimImage> imageFromBytes(std::string bytes) {
    if (bytes.starts_with(kPngSignature)) return decodedImage(decodePng(bytes));
    if (looksLikeJpeg(bytes)) return decodedImage(decodeJpeg(bytes));
    if (bytes.starts_with("icns")) return iconFileImage(std::move(bytes));
    return nullptr;
}

std::unique_ptr<SimImage> readImageFile(const std::filesystem::path& file) {
    auto bytes = readSmallFile(file, kMaxImageFileBytes, FinalLink::refuse);
    if (!bytes) return nullptr;
    return imageFromBytes(std::move(*bytes));
}

std::unique_ptr<SimImage> readImageFile(const RootPlace& place) {
    auto bytes = place.readFile(kMaxImageFileBytes);
    if (!bytes) return nullptr;
    return imageFromBytes(std::move(*bytes));
}

}  // namespace nh::sim
