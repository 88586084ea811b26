#include "apps/set_bundle_icon.h"

namespace nh {

bool setBundleIcon(Workspace& workspace, Images& images, const std::string& path,
                   const std::optional<std::string>& imageFile) {
    if (!imageFile) return workspace.setIcon(nullptr, path);
    const auto image = images.load(*imageFile);
    if (!image) return false;
    return workspace.setIcon(image.get(), path);
}

}  // namespace nh
