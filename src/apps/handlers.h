#pragma once

#include "core/helper.h"
#include "core/replier.h"

namespace nh {

// "app.icon": the base64 PNG of an application's icon, or "no-icon".
void handleAppIcon(Helper& helper, const json::object& request, const Replier& replier);

// "app.setIcon": sets or removes a bundle's custom icon; "bad-path" unless
// "path" is a string ending with ".app".
void handleAppSetIcon(Helper& helper, const json::object& request, const Replier& replier);

// "app.windowTitles": the window titles of the running applications named by
// "bundleIds".
void handleAppWindowTitles(Helper& helper, const json::object& request, const Replier& replier);

}  // namespace nh
