#pragma once

#include "base/files.h"
#include "core/json.h"
#include "platform/images.h"
#include "platform/workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nh::apps {

// Application icons: which bundle a request names, the icon as base64 PNG,
// and a bundle's custom icon.

// True when `text` can be a path: it holds no NUL. The system's file calls
// read a path up to its first NUL, so "/Users/demo\0.app" would name the
// folder "/Users/demo" after passing a test on the whole text.
inline bool isPathText(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// True when a file call on the Mac takes `path` at all: it is at most
// kMaxPathBytes long. A longer one names no file there, and is answered as a
// missing file before any work, so that what a request's path costs stays a
// small multiple of its length.
inline bool fitsPathMax(std::string_view path) { return path.size() <= kMaxPathBytes; }

// True when `path` is a path (isPathText) ending with ".app" (case-sensitive,
// so "X.APP" and "X.app/" are not application bundle paths).
inline bool isAppBundlePath(std::string_view path) { return isPathText(path) && path.ends_with(".app"); }

// The bundle path an "app.icon" request names, by the first rule that yields
// one: "path" if it is a string (any string); else the application with the
// "bundleId"; else, for a "url" whose scheme, as the platform parses it, is
// exactly "https", the application that would open it.
// Keys of later rules are not read once a path is found.
std::optional<std::string> iconBundlePath(Workspace& workspace, const json::object& request);

// The icon size in points: the requested integer clamped to 16..128, or 32
// when none was given.
int iconSizePoints(std::optional<std::int64_t> requested);

// The icon of the application bundle at `path` as base64 PNG text, a square
// of 2 × `size` pixels (`size` in points, already clamped to 16..128), or
// none when the path is no application bundle path (isAppBundlePath: one
// holding a NUL included), is too long to name a file (fitsPathMax), nothing
// exists there, or the canvas or the PNG cannot be made.
std::optional<std::string> iconBase64Png(Workspace& workspace, Images& images, const std::string& path, int size);

// Sets the custom icon of the bundle at `path` to the image in `imageFile`,
// or removes it when there is no `imageFile`; the workspace's answer. An
// image file that cannot be loaded (a text that is no path among them, see
// isPathText, or one too long to name a file, see fitsPathMax) leaves the
// bundle untouched and gives false: a failed set is never turned into a
// removal. A `path` too long to name a file gives false before anything is
// read or asked.
bool setBundleIcon(Workspace& workspace, Images& images, const std::string& path,
                   const std::optional<std::string>& imageFile);

}  // namespace nh::apps
