#include "apps/icon_path.h"

#include "core/args.h"

namespace nh {

std::optional<std::string> iconPath(Workspace& workspace, const json::object& request) {
    if (auto path = readText(request, "path")) return path;
    if (auto bundleId = readText(request, "bundleId")) {
        if (auto path = workspace.applicationPath(*bundleId)) return path;
    }
    // The scheme as the platform's parser reports it, compared with its case.
    if (auto url = readText(request, "url"); url && workspace.urlScheme(*url) == "https")
        return workspace.applicationPathToOpen(*url);
    return std::nullopt;
}

}  // namespace nh
