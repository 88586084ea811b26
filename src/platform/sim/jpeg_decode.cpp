#include "platform/sim/jpeg_decode.h"

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace nh::sim {

bool looksLikeJpeg(std::string_view bytes) { return bytes.starts_with(std::string_view("\xff\xd8\xff", 3)); }

std::optional<Pixels> decodeJpeg(std::string_view bytes) {
    if (!looksLikeJpeg(bytes) || bytes.size() > INT_MAX) return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) || !acceptableImageSize(width, height))
        return std::nullopt;
    stbi_uc* decoded = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!decoded) return std::nullopt;
    Pixels pixels;
    if (acceptableImageSize(width, height)) {
        pixels.width = width;
        pixels.height = height;
        pixels.rgba.assign(decoded, decoded + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    }
    stbi_image_free(decoded);
    if (pixels.rgba.empty()) return std::nullopt;
    return pixels;
}

}  // namespace nh::sim
