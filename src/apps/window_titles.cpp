#include "apps/window_titles.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace nh::apps {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The shortest timeout worth setting: the platform takes zero for its
// default of six seconds.
constexpr milliseconds kShortestTimeout{1};

// Asks the elements of one application within its share of the request's
// time: each query waits at most what is left of the share (and one answer's
// timeout), and the time it took is taken off the share.
class Asker {
public:
    Asker(Accessibility& accessibility, microseconds share) : accessibility_(accessibility), left_(share) {}

    // The answer of `element` to the query of `name`; none when less than the
    // shortest timeout is left to wait for it.
    std::optional<AxAttribute> ask(AxElement& element, std::string_view name) {
        const milliseconds timeout = std::min(kAxMessagingTimeout, std::chrono::duration_cast<milliseconds>(left_));
        if (timeout < kShortestTimeout) return std::nullopt;
        accessibility_.setMessagingTimeout(element, timeout);
        AxAttribute answer = accessibility_.attribute(element, name);
        left_ -= std::max(answer.took, microseconds(0));
        return answer;
    }

    microseconds left() const { return left_; }

private:
    Accessibility& accessibility_;
    microseconds left_;
};

// Asks the applications `apps` in turn, each within its share of the
// request's deadline (see windowTitles): `read(app, element, asker)` reads
// what it wants of the application's element `element` with `asker`.
template <class Read>
void askInTurn(Accessibility& accessibility, const std::vector<RunningApplication>& apps, Read read) {
    microseconds left = kWindowTitlesDeadline;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (left < kShortestTimeout) break;  // the rest are not asked
        const microseconds even = left / static_cast<microseconds::rep>(apps.size() - i);
        const microseconds share = std::max(even, std::min<microseconds>(left, kAxMessagingTimeout));
        Asker asker(accessibility, share);
        if (const auto element = accessibility.applicationElement(apps[i].pid)) read(apps[i], *element, asker);
        left -= share - asker.left();
    }
}

// The running applications whose bundle identifier (the empty string for
// none) is one of `bundleIds`, every one when it is null, in the workspace's
// order. The helper is itself a running application without a bundle
// identifier; asking it would wait on its own busy main thread.
std::vector<RunningApplication> applicationsToAsk(Workspace& workspace, const std::vector<std::string>* bundleIds) {
    const std::int32_t self = ::getpid();
    std::vector<RunningApplication> apps;
    for (RunningApplication& app : workspace.runningApplications()) {
        if (app.pid == self) continue;
        const std::string id = app.bundleIdentifier.value_or("");
        if (!bundleIds || std::find(bundleIds->begin(), bundleIds->end(), id) != bundleIds->end())
            apps.push_back(std::move(app));
    }
    return apps;
}

// The application's windows, as the answer to "AXWindows": none unless it is
// an array of elements.
std::optional<std::vector<std::unique_ptr<AxElement>>> windowElements(AxElement& app, Asker& asker) {
    auto windows = asker.ask(app, "AXWindows");
    if (!windows || windows->error != 0 || windows->value.kind != AxValue::Kind::elements) return std::nullopt;
    return std::move(windows->value.elements);
}

// Whether an answer shows the application did not answer in time.
bool unanswered(const std::optional<AxAttribute>& answer) {
    return !answer || answer->error == kAxErrorCannotComplete;
}

// The value of an answer that succeeded, or none.
const AxValue* valueOf(const std::optional<AxAttribute>& answer) { return answer->error == 0 ? &answer->value : nullptr; }

// A coordinate or length in points: a whole number as an integer (as the
// platform's are, nearly always), any other as it is.
json::value pointsValue(double points) {
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53: every integer below is exact in a double
    if (std::trunc(points) == points && std::fabs(points) < kExactIntegers) return static_cast<std::int64_t>(points);
    return points;
}

}  // namespace

std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds) {
    std::vector<std::string> titles;
    if (!accessibility.trusted()) return titles;
    askInTurn(accessibility, applicationsToAsk(workspace, &bundleIds),
              [&titles](const RunningApplication&, AxElement& app, Asker& asker) {
                  auto windows = windowElements(app, asker);
                  if (!windows) return;
                  const std::size_t before = titles.size();
                  for (const auto& window : *windows) {
                      if (!window) continue;
                      auto title = asker.ask(*window, "AXTitle");
                      if (unanswered(title)) {
                          titles.resize(before);
                          return;
                      }
                      const AxValue* value = valueOf(title);
                      if (value && value->kind == AxValue::Kind::text && !value->text.empty())
                          titles.push_back(std::move(title->value.text));
                  }
              });
    return titles;
}

std::vector<WindowInfo> windows(Workspace& workspace, Accessibility& accessibility,
                                const std::optional<std::vector<std::string>>& bundleIds) {
    std::vector<WindowInfo> found;
    if (!accessibility.trusted()) return found;
    std::vector<RunningApplication> apps = applicationsToAsk(workspace, bundleIds ? &*bundleIds : nullptr);
    std::erase_if(apps, [](const RunningApplication& app) { return app.activationPolicy == ActivationPolicy::prohibited; });
    askInTurn(accessibility, apps, [&found](const RunningApplication& owner, AxElement& app, Asker& asker) {
        auto windows = windowElements(app, asker);
        if (!windows) return;
        const std::size_t before = found.size();
        for (const auto& window : *windows) {
            if (!window) continue;
            WindowInfo info{owner.bundleIdentifier, owner.pid, owner.localizedName};
            // Each attribute in turn; an application that does not answer one
            // in time has no windows at all.
            std::optional<AxValue> point, size;
            for (std::string_view name : {"AXTitle", "AXPosition", "AXSize", "AXMain", "AXFocused", "AXMinimized"}) {
                auto answer = asker.ask(*window, name);
                if (unanswered(answer)) {
                    found.resize(before);
                    return;
                }
                const AxValue* value = valueOf(answer);
                if (!value) continue;
                if (name == "AXTitle") {
                    if (value->kind == AxValue::Kind::text) info.title = std::move(answer->value.text);
                } else if (name == "AXPosition") {
                    if (value->kind == AxValue::Kind::point) point = std::move(answer->value);
                } else if (name == "AXSize") {
                    if (value->kind == AxValue::Kind::size) size = std::move(answer->value);
                } else if (value->kind == AxValue::Kind::boolean) {
                    (name == "AXMain" ? info.main : name == "AXFocused" ? info.focused : info.minimized) = value->boolean;
                }
            }
            // JSON holds finite numbers only: bounds of any other are unread.
            if (point && size &&
                std::all_of(point->pair.begin(), point->pair.end(), [](double v) { return std::isfinite(v); }) &&
                std::all_of(size->pair.begin(), size->pair.end(), [](double v) { return std::isfinite(v); }))
                info.bounds = WindowBounds{point->pair[0], point->pair[1], size->pair[0], size->pair[1]};
            found.push_back(std::move(info));
        }
    });
    return found;
}

json::object windowRecord(const WindowInfo& window) {
    json::object record;
    record.reserve(8);
    record.emplace("bundleId", textOrNull(window.bundleId));
    record.emplace("pid", window.pid);
    record.emplace("name", textOrNull(window.name));
    record.emplace("title", textOrNull(window.title));
    if (window.bounds) {
        json::object bounds;
        bounds.reserve(4);
        bounds.emplace("x", pointsValue(window.bounds->x));
        bounds.emplace("y", pointsValue(window.bounds->y));
        bounds.emplace("width", pointsValue(window.bounds->width));
        bounds.emplace("height", pointsValue(window.bounds->height));
        record.emplace("bounds", std::move(bounds));
    } else {
        record.emplace("bounds", nullptr);
    }
    record.emplace("main", window.main);
    record.emplace("focused", window.focused);
    record.emplace("minimized", window.minimized);
    return record;
}

}  // namespace nh::apps
