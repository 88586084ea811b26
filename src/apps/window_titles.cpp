#include "apps/window_titles.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace nh::apps {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The shortest timeout worth setting: the platform takes zero for its
// default of six seconds.
constexpr milliseconds kShortestTimeout{1};

// Appends the titles of the application `pid`'s windows to `titles`, asking
// within `share` of time, and subtracts the time its queries took from it;
// none at all when one of its queries does not complete or the share runs
// out before its last window.
void appendTitles(Accessibility& accessibility, std::int32_t pid, microseconds& share,
                  std::vector<std::string>& titles) {
    const auto app = accessibility.applicationElement(pid);
    if (!app) return;
    // Asks `element` for `name` with what is left of the share (at most one
    // answer's timeout); none when less than the shortest timeout is left.
    auto ask = [&](AxElement& element, std::string_view name) -> std::optional<AxAttribute> {
        const milliseconds timeout =
            std::min(kAxMessagingTimeout, std::chrono::duration_cast<milliseconds>(share));
        if (timeout < kShortestTimeout) return std::nullopt;
        accessibility.setMessagingTimeout(element, timeout);
        AxAttribute answer = accessibility.attribute(element, name);
        share -= std::max(answer.took, microseconds(0));
        return answer;
    };
    auto windows = ask(*app, "AXWindows");
    if (!windows || windows->error != 0 || windows->value.kind != AxValue::Kind::elements) return;
    const std::size_t before = titles.size();
    for (const auto& window : windows->value.elements) {
        if (!window) continue;
        auto title = ask(*window, "AXTitle");
        if (!title || title->error == kAxErrorCannotComplete) {
            titles.resize(before);
            return;
        }
        if (title->error == 0 && title->value.kind == AxValue::Kind::text && !title->value.text.empty())
            titles.push_back(std::move(title->value.text));
    }
}

}  // namespace

std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds) {
    std::vector<std::string> titles;
    if (!accessibility.trusted()) return titles;
    const std::int32_t self = ::getpid();
    std::vector<std::int32_t> pids;
    for (const RunningApplication& app : workspace.runningApplications()) {
        // The helper is itself a running application without a bundle
        // identifier; asking it would wait on its own busy main thread.
        if (app.pid == self) continue;
        const std::string id = app.bundleIdentifier.value_or("");
        if (std::find(bundleIds.begin(), bundleIds.end(), id) != bundleIds.end()) pids.push_back(app.pid);
    }
    microseconds left = kWindowTitlesDeadline;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        if (left < kShortestTimeout) break;  // the rest are not asked
        const microseconds even = left / static_cast<microseconds::rep>(pids.size() - i);
        const microseconds share = std::max(even, std::min<microseconds>(left, kAxMessagingTimeout));
        microseconds shareLeft = share;
        appendTitles(accessibility, pids[i], shareLeft, titles);
        left -= share - shareLeft;
    }
    return titles;
}

}  // namespace nh::apps
