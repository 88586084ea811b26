#include "apps/icons.h"

#include "base/base64.h"
#include "core/args.h"

#include <algorithm>

namespace nh::apps {

std::optional<std::string> iconBundlePath(Workspace& workspace, const json::object& request) {
    if (auto path = readText(request, "path")) return path;
    if (auto bundleId = readText(request, "bundleId")) {
        if (auto path = workspace.applicationPath(*bundleId)) return path;
    }
    // The scheme as the platform's parser reports it, compared with its case.
    if (auto url = readText(request, "url"); url && workspace.urlScheme(*url) == "https")
        return workspace.applicationPathToOpen(*url);
    return std::nullopt;
}

int iconSizePoints(std::optional<std::int64_t> requested) {
    return static_cast<int>(std::clamp<std::int64_t>(requested.value_or(32), 16, 128));
}

std::optional<std::string> iconBase64Png(Workspace& workspace, Images& images, const std::string& path, int size) {
    if (!fitsPathMax(path) || !isAppBundlePath(path) || !workspace.fileExists(path)) return std::nullopt;
    const auto icon = workspace.icon(path);
    if (!icon) return std::nullopt;
    const auto canvas = images.canvas(2 * size);
    if (!canvas) return std::nullopt;
    images.draw(*icon, *canvas);
    const auto png = images.png(*canvas);
    if (!png) return std::nullopt;
    return base64(*png);
}

bool setBundleIcon(Workspace& workspace, Images& images, const std::string& path,
                   const std::optional<std::string>& imageFile) {
    if (!fitsPathMax(path)) return false;
    if (!imageFile) return workspace.setIcon(nullptr, path);
    if (!fitsPathMax(*imageFile) || !isPathText(*imageFile)) return false;
    const auto image = images.load(*imageFile);
    if (!image) return false;
    return workspace.setIcon(image.get(), path);
}

}  // namespace nh::apps
