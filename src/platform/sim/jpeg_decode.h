#pragma once

#include "platform/sim/pixels.h"

#include <optional>
#include <string_view>

namespace nh::sim {

// True when `bytes` start like a JPEG file (a start-of-image marker).
bool looksLikeJpeg(std::string_view bytes);

// The JPEG decoded to RGBA (stb_image), or none. The size it declares is
// checked against the limits before anything is decoded.
std::optional<Pixels> decodeJpeg(std::string_view bytes);

}  // namespace nh::sim
