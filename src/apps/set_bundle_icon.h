#pragma once

#include "platform/images.h"
#include "platform/workspace.h"

#include <optional>
#include <string>

namespace nh {

// Sets the custom icon of the bundle at `path` to the image in `imageFile`,
// or removes it when there is no `imageFile`; the workspace's answer. An
// image file that cannot be loaded leaves the bundle untouched and gives
// false: a failed set is never turned into a removal.
bool setBundleIcon(Workspace& workspace, Images& images, const std::string& path,
                   const std::optional<std::string>& imageFile);

}  // namespace nh
