#pragma once

#include <string_view>

namespace nh {

// True when `path` ends with ".app" (case-sensitive, so "X.APP" and "X.app/"
// are not application bundle paths).
inline bool isAppBundlePath(std::string_view path) { return path.ends_with(".app"); }

}  // namespace nh
