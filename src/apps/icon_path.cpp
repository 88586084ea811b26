#include "apps/icon_path.h"

#include "apps/is_https_url.h"
#include "core/args.h"

namespace nh {

std::optional<std::string> iconPath(Workspace& workspace, const json::object& request) {
    if (auto path = readText(request, "path")) return path;
    if (auto bundleId = readText(request, "bundleId")) {
        if (auto path = workspace.applicationPath(*bundleId)) return path;
    }
    if (auto url = readText(request, "url"); url && isHttpsUrl(*url)) return workspace.applicationPathToOpen(*url);
    return std::nullopt;
}

}  // namespace nh
