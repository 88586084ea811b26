#pragma once

#include "platform/sim/images/pixels.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nh::sim {

// The eight bytes every PNG file starts with.
constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The four bytes of `bytes` at `at`, most significant first, as PNG and icon
// files write their lengths; `at + 4` must be within `bytes`.
inline std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size a PNG declares in its header, when the header is sound and the
// size acceptable; nothing is decoded.
std::optional<ImageSize> pngSize(std::string_view bytes);

// The PNG decoded to RGBA (libspng), or none when it is not a sound PNG or
// declares a size beyond the limits. Only the chunks that make the picture
// are read (the critical ones and tRNS): text, colour profiles and the other
// ancillary chunks are left out unread, as a compressed one may inflate a
// thousandfold.
std::optional<Pixels> decodePng(std::string_view bytes);

// The pixels as an 8-bit RGBA PNG file (libspng), or none. It is written for
// speed, not size: rows unfiltered, the quickest zlib level (see png.cpp).
std::optional<std::string> encodePng(const Pixels& pixels);

}  // namespace nh::sim
