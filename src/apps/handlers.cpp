#include "apps/handlers.h"

#include "apps/icons.h"
#include "apps/window_titles.h"
#include "core/args.h"

namespace nh::apps {

void handleIcon(Platform& platform, const json::object& request, const Replier& replier) {
    const auto path = iconBundlePath(platform.workspace, request);
    if (!path) return replier.replyError(ErrorCode::noIcon);
    const int size = iconSizePoints(readInteger(request, "size"));
    auto icon = iconBase64Png(platform.workspace, platform.images, *path, size);
    if (!icon) return replier.replyError(ErrorCode::noIcon);
    replier.reply(json::string(std::move(*icon)));
}

void handleSetIcon(Platform& platform, const json::object& request, const Replier& replier) {
    const auto path = readText(request, "path");
    if (!path || !isAppBundlePath(*path)) return replier.replyError(ErrorCode::badPath);
    replier.reply(setBundleIcon(platform.workspace, platform.images, *path, readText(request, "image")));
}

void handleWindowTitles(Platform& platform, const json::object& request, const Replier& replier) {
    const auto bundleIds = readTexts(request, "bundleIds").value_or(std::vector<std::string>{});
    json::array titles;
    for (auto& title : windowTitles(platform.workspace, platform.accessibility, bundleIds))
        titles.emplace_back(std::move(title));
    replier.reply(std::move(titles));
}

void handleWindows(Platform& platform, const json::object& request, const Replier& replier) {
    std::optional<std::vector<std::string>> bundleIds;
    if (request.contains("bundleIds")) {
        bundleIds = readTexts(request, "bundleIds");
        // A list that is no list of texts asks for no application, as for
        // "app.windowTitles"; only a missing one asks for all.
        if (!bundleIds) return replier.reply(json::array());
    }
    json::array records;
    for (const WindowInfo& window : windows(platform.workspace, platform.accessibility, bundleIds))
        records.emplace_back(windowRecord(window));
    replier.reply(std::move(records));
}

}  // namespace nh::apps
