#include "e2e/solid_png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace nh::e2e {

std::string rgbaPng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba, bool smallest) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (smallest) {
        spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
        spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 9);
    }
    spng_set_ihdr(ctx.get(), &header);
    spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    std::string png(static_cast<const char*>(buffer), length);
    std::free(buffer);
    return png;
}

std::string solidPng(std::uint32_t edge, std::array<std::uint8_t, 4> colour) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{edge} * edge * 4);
    for (std::size_t i = 0; i < std::size_t{edge} * edge; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    return rgbaPng(edge, edge, rgba);
}

}  // namespace nh::e2e
