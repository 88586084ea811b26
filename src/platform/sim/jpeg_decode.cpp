#include "platform/sim/jpeg_decode.h"

#include <turbojpeg.h>

#include <memory>

namespace nh::sim {
namespace {

struct Destroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

bool looksLikeJpeg(std::string_view bytes) { return bytes.starts_with(std::string_view("\xff\xd8\xff", 3)); }

std::optional<Pixels> decodeJpeg(std::string_view bytes) {
    if (!looksLikeJpeg(bytes)) return std::nullopt;
    const std::unique_ptr<void, Destroy> handle(tjInitDecompress());
    if (!handle) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0 ||
        !acceptableImageSize(width, height))
        return std::nullopt;
    Pixels pixels{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    // A warning (a file cut short, corrupt data) fails the decoding, and a
    // progressive file may have at most 500 scans, each of which costs a pass
    // over the whole image.
    if (tjDecompress2(handle.get(), data, size, pixels.rgba.data(), width, 0, height, TJPF_RGBA,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        return std::nullopt;
    return pixels;
}

}  // namespace nh::sim
