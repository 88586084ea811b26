#pragma once

#include "platform/accessibility.h"
#include "platform/workspace.h"

#include <string>
#include <vector>

namespace nh::apps {

// The non-empty titles of the windows of the running applications whose
// bundle identifier (the empty string for none) is one of `bundleIds`, in
// running-application order and each application's window order; the helper's
// own process is never asked. Empty without the Accessibility permission;
// every failing query shrinks the list.
std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds);

}  // namespace nh::apps
