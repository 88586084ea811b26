#pragma once

#include "platform/accessibility.h"
#include "platform/workspace.h"

#include <chrono>
#include <string>
#include <vector>

namespace nh::apps {

// How long the helper waits for one answer of another application over
// Accessibility. A responsive application answers within milliseconds, even
// while busy, since its main thread takes the query between two events; one
// that has not answered in a quarter of a second is hung or about to be. The
// helper asks on its main thread, so this is also the longest that one hung
// application holds up the replies to other requests and the microphone's
// ticks.
inline constexpr std::chrono::milliseconds kAxMessagingTimeout{250};

// The non-empty titles of the windows of the running applications whose
// bundle identifier (the empty string for none) is one of `bundleIds`, in
// running-application order and each application's window order; the helper's
// own process is never asked. Empty without the Accessibility permission;
// every failing query shrinks the list. Every element is asked with
// kAxMessagingTimeout; an application whose query does not complete (it did
// not answer in time) counts as having no titles and is not asked again, so
// that it costs the request at most that timeout however many windows it has.
std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds);

}  // namespace nh::apps
