#pragma once

#include "core/json.h"
#include "platform/accessibility.h"
#include "platform/workspace.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nh::apps {

// How long the helper waits at most for one answer of another application
// over Accessibility. A responsive application answers within milliseconds,
// even while busy, since its main thread takes the query between two events;
// one that has not answered in a quarter of a second is hung or about to be.
inline constexpr std::chrono::milliseconds kAxMessagingTimeout{250};

// How long one request waits at most for all the applications it asks,
// together. The helper asks on its main thread, so this is also the longest
// that a request holds up the replies to other requests and the microphone's
// ticks, however many applications it names and however many windows they
// have.
inline constexpr std::chrono::milliseconds kWindowTitlesDeadline{500};

// The non-empty titles of the windows of the running applications whose
// bundle identifier (the empty string for none) is one of `bundleIds`, in
// running-application order and each application's window order; the helper's
// own process is never asked. Empty without the Accessibility permission;
// every failing query shrinks the list.
//
// The applications' answers are waited for at most kWindowTitlesDeadline in
// all (the time the queries took, as the platform reports it). Each matching
// application in turn gets its share of what is left: the larger of an even
// split among the applications not yet asked and one answer's
// kAxMessagingTimeout (no more than is left). Each of its elements is asked
// with what is left of its share, at most kAxMessagingTimeout. An application
// whose query does not complete (it did not answer in time), or whose share
// runs out before its last window is asked, counts as having no titles and is
// not asked again; one whose turn comes with less than a millisecond left is
// not asked at all, and has no titles either.
std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds);

// Where a window is on the screens, in points: its top-left corner from the
// top-left of the main screen, and its size.
struct WindowBounds {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowBounds&) const = default;
};

// One window of a running application, with its owner.
struct WindowInfo {
    std::optional<std::string> bundleId{};  // the owner's
    std::int32_t pid = 0;                   // the owner's
    std::optional<std::string> name{};      // the owner's, as the user sees it
    std::optional<std::string> title{};     // none when it cannot be read or is no text
    std::optional<WindowBounds> bounds{};   // none unless its position and its size are read
    bool main = false;
    bool focused = false;
    bool minimized = false;
    bool operator==(const WindowInfo&) const = default;
};

// The windows of the running applications whose bundle identifier (the empty
// string for none) is one of `bundleIds`, or of every running application
// when `bundleIds` is none; in the order of windowTitles, under the same
// deadline, and empty without the Accessibility permission. Applications
// that may have no windows (ActivationPolicy::prohibited) and the helper's
// own process are never asked. Each window the application lists is one
// record, whatever its title: "AXTitle", "AXPosition" and "AXSize" (the
// bounds), "AXMain", "AXFocused" and "AXMinimized" are read in that order, and
// an attribute that cannot be read, or is of another kind, gives none (or
// false). An application that does not answer one of them in time, or whose
// share runs out before its last window's last attribute, has no windows in
// the result, as for windowTitles.
std::vector<WindowInfo> windows(Workspace& workspace, Accessibility& accessibility,
                                const std::optional<std::vector<std::string>>& bundleIds);

// The window record {"bundleId", "pid", "name", "title", "bounds", "main",
// "focused", "minimized"}: every member always present, a missing value as
// null; "bounds" {"x", "y", "width", "height"}, each a whole number as an
// integer.
json::object windowRecord(const WindowInfo& window);

}  // namespace nh::apps
