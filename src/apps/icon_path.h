#pragma once

#include "core/message.h"
#include "platform/workspace.h"

#include <optional>
#include <string>

namespace nh {

// The bundle path an "app.icon" request names, by the first rule that yields
// one: "path" if it is a string (any string); else the application with the
// "bundleId"; else, for a "url" whose scheme, as the platform parses it, is
// exactly "https", the application that would open it.
// Keys of later rules are not read once a path is found.
std::optional<std::string> iconPath(Workspace& workspace, const json::object& request);

}  // namespace nh
