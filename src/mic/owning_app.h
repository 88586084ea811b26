#pragma once

#include "platform/bundles.h"

#include <optional>
#include <string>

namespace nh::mic {

// The application bundle that contains an executable.
struct OwningApp {
    std::string id;    // its bundle identifier
    std::string name;  // its display name, name, or folder name without ".app"
    std::string path;  // its path, ending in ".app"
    bool operator==(const OwningApp&) const = default;
};

// The application that owns the executable at `path`: the bundle at the first
// ".app/" of the path (the outermost one when bundles are nested), if it
// opens and has an identifier. No other candidate is ever tried.
std::optional<OwningApp> owningApp(Bundles& bundles, const std::optional<std::string>& path);

}  // namespace nh::mic
