#pragma once

#include "platform/images.h"
#include "platform/workspace.h"

#include <optional>
#include <string>

namespace nh {

// The icon of the application bundle at `path` as base64 PNG text, a square
// of 2 × `size` pixels (`size` in points, already clamped to 16..128), or
// none when the path does not end with ".app", nothing exists there, or the
// canvas or the PNG cannot be made.
std::optional<std::string> appIcon(Workspace& workspace, Images& images, const std::string& path, int size);

}  // namespace nh
