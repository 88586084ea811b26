#pragma once

#include "platform/sim/images/pixels.h"

#include <optional>
#include <string_view>

namespace nh::sim {

// True when `bytes` start like a JPEG file (a start-of-image marker).
bool looksLikeJpeg(std::string_view bytes);

// The JPEG decoded to RGBA (libjpeg-turbo), or none when it is not sound to
// the end. The size it declares is checked against the limits before anything
// is decoded, and so is the work of its scans: the components its scans name,
// added up, times its pixels, at most 32 × 2^24: 32 passes over a picture of
// the largest size, or 500 (the decoder's own limit of scans) over one a
// thousand pixels square. (stb_image, which decoded JPEG before, reads past
// the end of its buffer on some broken files.)
std::optional<Pixels> decodeJpeg(std::string_view bytes);

}  // namespace nh::sim
