#include "platform/sim/images/png.h"

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace nh::sim {
namespace {

struct FreeContext {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, FreeContext>;

// A decoder over `bytes` that refuses oversized images and chunks before
// allocating for them.
Context decoder(std::string_view bytes) {
    Context ctx(spng_ctx_new(0));
    if (!ctx) return nullptr;
    // One chunk at most 64 MiB, and the ancillary chunks libspng keeps (text,
    // colour profiles, decompressed) at most 64 MiB together.
    constexpr std::size_t kMaxChunkBytes = std::size_t{64} << 20;
    if (spng_set_image_limits(ctx.get(), kMaxImageEdge, kMaxImageEdge) ||
        spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkBytes) ||
        spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
        return nullptr;
    return ctx;
}

// The PNG with only the chunks that decoding to RGBA reads: the critical ones
// (IHDR, PLTE, IDAT, IEND, and any other, which libspng refuses) and tRNS.
// libspng inflates every compressed ancillary chunk (zTXt, iTXt, iCCP) in
// full whatever its limits say, and a few kilobytes of one inflate to tens of
// megabytes; decoding never looks at them. A view of `png` itself when there
// is nothing to leave out, else a copy in `kept`. Chunks are walked as far as
// their lengths fit; what follows is kept as it is, for libspng to refuse.
std::string_view decodedChunks(std::string_view png, std::string& kept) {
    constexpr std::size_t kFraming = 12;  // length, type, checksum
    auto used = [](std::string_view type) { return (type[0] & 0x20) == 0 || type == "tRNS"; };
    // A first pass only looks, so that the usual file is not copied.
    std::size_t at = kPngSignature.size();
    bool anyLeftOut = false;
    while (at <= png.size() && png.size() - at >= kFraming) {
        const std::size_t length = bigEndian32(png, at);
        if (length > png.size() - at - kFraming) break;
        if (!used(png.substr(at + 4, 4))) {
            anyLeftOut = true;
            break;
        }
        at += kFraming + length;
    }
    if (!anyLeftOut) return png;
    kept.assign(png.substr(0, kPngSignature.size()));
    at = kPngSignature.size();
    while (at <= png.size() && png.size() - at >= kFraming) {
        const std::size_t length = bigEndian32(png, at);
        if (length > png.size() - at - kFraming) break;
        if (used(png.substr(at + 4, 4))) kept.append(png.substr(at, kFraming + length));
        at += kFraming + length;
    }
    kept.append(png.substr(std::min(at, png.size())));
    return kept;
}

std::optional<ImageSize> headerSize(spng_ctx* ctx) {
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx, &ihdr) || !acceptableImageSize(ihdr.width, ihdr.height)) return std::nullopt;
    return ImageSize{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
}

}  // namespace

std::optional<ImageSize> pngSize(std::string_view bytes) {
    const Context ctx = decoder(bytes);
    return ctx ? headerSize(ctx.get()) : std::nullopt;
}

std::optional<Pixels> decodePng(std::string_view bytes) {
    std::string copy;
    const Context ctx = decoder(decodedChunks(bytes, copy));
    if (!ctx) return std::nullopt;
    const auto size = headerSize(ctx.get());
    std::size_t length = 0;
    if (!size || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length) ||
        length != static_cast<std::size_t>(size->width) * static_cast<std::size_t>(size->height) * 4)
        return std::nullopt;
    Pixels pixels{size->width, size->height, std::vector<std::uint8_t>(length)};
    if (spng_decode_image(ctx.get(), pixels.rgba.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return std::nullopt;
    return pixels;
}

std::optional<std::string> encodePng(const Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgba.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4)
        return std::nullopt;
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return std::nullopt;
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(pixels.width);
    ihdr.height = static_cast<std::uint32_t>(pixels.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Tagged sRGB (the pixels are), so that hosts show the colours as given.
    // Fast settings: rows unfiltered, the quickest zlib level. Icons are mostly
    // flat colour, so this costs about a tenth in size and saves most of the
    // time of adaptive filtering at the default level.
    if (spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1) ||
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE) ||
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1) || spng_set_ihdr(ctx.get(), &ihdr) ||
        spng_set_srgb(ctx.get(), 0 /* perceptual */) ||
        spng_encode_image(ctx.get(), pixels.rgba.data(), pixels.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return std::nullopt;
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer || error) {
        std::free(buffer);
        return std::nullopt;
    }
    std::string png(static_cast<const char*>(buffer), length);
    std::free(buffer);
    return png;
}

}  // namespace nh::sim
