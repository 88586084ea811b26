#include "apps/handlers.h"

#include "apps/app_icon.h"
#include "apps/icon_path.h"
#include "apps/icon_size.h"
#include "apps/is_app_bundle_path.h"
#include "apps/set_bundle_icon.h"
#include "apps/window_titles.h"
#include "core/args.h"

namespace nh {

void handleAppIcon(Helper& helper, const json::object& request, const Replier& replier) {
    Platform& platform = helper.platform;
    const auto path = iconPath(platform.workspace, request);
    if (!path) return replier.replyError("no-icon");
    const int size = iconSize(readInteger(request, "size"));
    auto icon = appIcon(platform.workspace, platform.images, *path, size);
    if (!icon) return replier.replyError("no-icon");
    replier.reply(json::string(std::move(*icon)));
}

void handleAppSetIcon(Helper& helper, const json::object& request, const Replier& replier) {
    const auto path = readText(request, "path");
    if (!path || !isAppBundlePath(*path)) return replier.replyError("bad-path");
    Platform& platform = helper.platform;
    replier.reply(setBundleIcon(platform.workspace, platform.images, *path, readText(request, "image")));
}

void handleAppWindowTitles(Helper& helper, const json::object& request, const Replier& replier) {
    const auto bundleIds = readTexts(request, "bundleIds").value_or(std::vector<std::string>{});
    json::array titles;
    for (auto& title : windowTitles(helper.platform.workspace, helper.platform.accessibility, bundleIds))
        titles.emplace_back(std::move(title));
    replier.reply(std::move(titles));
}

}  // namespace nh
