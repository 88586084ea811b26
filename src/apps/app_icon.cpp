#include "apps/app_icon.h"

#include "base/base64.h"
#include "apps/is_app_bundle_path.h"

namespace nh {

std::optional<std::string> appIcon(Workspace& workspace, Images& images, const std::string& path, int size) {
    if (!isAppBundlePath(path) || !workspace.fileExists(path)) return std::nullopt;
    const auto icon = workspace.icon(path);
    if (!icon) return std::nullopt;
    const auto canvas = images.canvas(2 * size);
    if (!canvas) return std::nullopt;
    images.draw(*icon, *canvas);
    const auto png = images.png(*canvas);
    if (!png) return std::nullopt;
    return base64(*png);
}

}  // namespace nh
