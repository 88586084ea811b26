#pragma once

#include "platform/sim/images/image.h"

#include <filesystem>
#include <memory>
#include <string>

namespace nh::sim {

// The image held by `bytes`: a PNG or a JPEG (decoded at once, so that a
// broken file is no image), or an Apple icon file (.icns) with at least one
// PNG member whose header is sound (each member is decoded when drawn).
// Anything else is no image.
std::unique_ptr<SimImage> imageFromBytes(std::string bytes);

// The image in the host file `file`, read only when it is a regular file of
// at most 64 MiB, and not a symbolic link; none otherwise. The caller has
// made sure that the path stays inside the world (World::hostPath, which
// resolves every link on the way).
std::unique_ptr<SimImage> readImageFile(const std::filesystem::path& file);

}  // namespace nh::sim
