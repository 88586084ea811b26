#pragma once

#include "platform/sim/images/image.h"
#include "platform/sim/world/world.h"

#include <filesystem>
#include <memory>
#include <string>

namespace nh::sim {

// The image held by `bytes`: a PNG or a JPEG (decoded at once, so that a
// broken file is no image), or an Apple icon file (.icns) with at least one
// PNG member whose header is sound (each member is decoded when drawn).
// Anything else is no image.
std::unique_ptr<SimImage> imageFromBytes(std::string bytes);

// Image files are read up to this size.
constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{64} << 20;

// The image in the host file `file`, read only when it is a regular file of
// at most kMaxImageFileBytes, and not a symbolic link; none otherwise (for
// files outside a world, such as a test's).
std::unique_ptr<SimImage> readImageFile(const std::filesystem::path& file);

// The image in the world's file at `place`, read through the descriptors
// that found it (RootPlace::readFile), at most kMaxImageFileBytes; none
// otherwise.
std::unique_ptr<SimImage> readImageFile(const RootPlace& place);

}  // namespace nh::sim
