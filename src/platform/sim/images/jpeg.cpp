#include "platform/sim/images/jpeg.h"

#include <turbojpeg.h>

#include <cstdint>
#include <memory>

namespace nh::sim {
namespace {

struct Destroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// How many components the file's scans pass over in all: the number each
// start-of-scan names, added up. The segments before the first scan are
// walked by their lengths (their data may hold any bytes); from there on
// every start-of-scan marker is counted, which entropy-coded data cannot
// imitate (a 0xFF byte in it is followed by 0x00 or a restart marker), so the
// count is never less than what the decoder meets.
std::int64_t componentScans(std::string_view bytes) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= bytes.size() && byte(at) == 0xFF) {
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {  // a fill byte before the marker
            ++at;
            continue;
        }
        if (marker == 0xDA) break;  // the first scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {  // markers without a length
            at += 2;
            continue;
        }
        at += 2 + (std::size_t{byte(at + 2)} << 8 | byte(at + 3));
    }
    std::int64_t components = 0;
    for (std::size_t i = at; i + 1 < bytes.size(); ++i) {
        if (byte(i) != 0xFF || byte(i + 1) != 0xDA) continue;
        // Ns, the components of this scan, 1 to 4 (any other value counts as 4).
        const unsigned n = i + 4 < bytes.size() ? byte(i + 4) : 4;
        components += n >= 1 && n <= 4 ? n : 4;
    }
    return components;
}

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
    // Each scan of a progressive file is a pass over the components it names,
    // whatever data it holds: 380 scans of a 4096 × 4096 picture, in a file of
    // 200 KB, take seconds. The passes over the picture's pixels are bounded to
    // 32 of its largest size (common progressive files make 10 to 20), a
    // fraction of a second.
    constexpr std::int64_t kMaxComponentPassPixels = 32 * kMaxImagePixels;
    if (componentScans(bytes) * width * height > kMaxComponentPassPixels) return std::nullopt;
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
