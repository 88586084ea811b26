#include "apps/window_titles.h"

#include <algorithm>
#include <unistd.h>

namespace nh::apps {
namespace {

// Appends the titles of the application `pid`'s windows to `titles`; none
// at all when one of its queries does not complete.
void appendTitles(Accessibility& accessibility, std::int32_t pid, std::vector<std::string>& titles) {
    const auto app = accessibility.applicationElement(pid);
    if (!app) return;
    accessibility.setMessagingTimeout(*app, kAxMessagingTimeout);
    AxAttribute windows = accessibility.attribute(*app, "AXWindows");
    if (windows.error != 0 || windows.value.kind != AxValue::Kind::elements) return;
    const std::size_t before = titles.size();
    for (const auto& window : windows.value.elements) {
        if (!window) continue;
        accessibility.setMessagingTimeout(*window, kAxMessagingTimeout);
        AxAttribute title = accessibility.attribute(*window, "AXTitle");
        if (title.error == kAxErrorCannotComplete) {
            titles.resize(before);
            return;
        }
        if (title.error == 0 && title.value.kind == AxValue::Kind::text && !title.value.text.empty())
            titles.push_back(std::move(title.value.text));
    }
}

}  // namespace

std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds) {
    std::vector<std::string> titles;
    if (!accessibility.trusted()) return titles;
    const std::int32_t self = ::getpid();
    for (const RunningApplication& app : workspace.runningApplications()) {
        // The helper is itself a running application without a bundle
        // identifier; asking it would wait on its own busy main thread.
        if (app.pid == self) continue;
        const std::string id = app.bundleIdentifier.value_or("");
        if (std::find(bundleIds.begin(), bundleIds.end(), id) == bundleIds.end()) continue;
        appendTitles(accessibility, app.pid, titles);
    }
    return titles;
}

}  // namespace nh::apps
