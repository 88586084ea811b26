#pragma once

#include "core/output.h"
#include "platform/platform.h"

namespace nh::apps {

// "app.icon": the base64 PNG of an application's icon, or "no-icon".
void handleIcon(Platform& platform, const json::object& request, const Replier& replier);

// "app.setIcon": sets or removes a bundle's custom icon; "bad-path" unless
// "path" is a string ending with ".app".
void handleSetIcon(Platform& platform, const json::object& request, const Replier& replier);

// "app.windowTitles": the window titles of the running applications named by
// "bundleIds".
void handleWindowTitles(Platform& platform, const json::object& request, const Replier& replier);

// "app.windows": the window records of the running applications named by
// "bundleIds", or of every one when "bundleIds" is absent; [] when it is
// present and not a list of texts.
void handleWindows(Platform& platform, const json::object& request, const Replier& replier);

}  // namespace nh::apps
