#pragma once

#include "platform/image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nh {

// Whether an application may have windows, as the platform's raw value
// (NSApplicationActivationPolicy): a regular one (in the Dock), an accessory
// (a menu-bar extra, a floating panel), or one prohibited from having any (a
// background helper, an XPC service, this helper).
enum class ActivationPolicy : std::int64_t { regular = 0, accessory = 1, prohibited = 2 };

// One running application, as the workspace lists it.
struct RunningApplication {
    std::optional<std::string> bundleIdentifier;
    std::int32_t pid = 0;
    // The application's name as the user sees it, in the user's language.
    std::optional<std::string> localizedName{};
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool operator==(const RunningApplication&) const = default;
};

// The workspace: installed and running applications, icons, files.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The file-system path (no trailing slash) of an installed application
    // with this bundle identifier, or none.
    virtual std::optional<std::string> applicationPath(const std::string& bundleIdentifier) = 0;

    // The file-system path of the application that would open `url`, or none.
    virtual std::optional<std::string> applicationPathToOpen(const std::string& url) = 0;

    // The scheme of `text` parsed as a URL the way this system version parses
    // URL text, as the parser reports it (its case kept); none when the text
    // does not parse or has no scheme. From macOS 14 on the system first
    // percent-encodes characters that a URL may not hold ("|", "{", spaces,
    // non-ASCII text, ...); before 14 such a text does not parse.
    virtual std::optional<std::string> urlScheme(const std::string& text) = 0;

    // The icon the workspace shows for the file or folder at `path`; there is
    // always one.
    virtual std::unique_ptr<Image> icon(const std::string& path) = 0;

    // The running applications, in the workspace's order.
    virtual std::vector<RunningApplication> runningApplications() = 0;

    // Sets the custom icon of the file or folder at `path` to `image`, or
    // removes it when `image` is null. True when that was done.
    virtual bool setIcon(const Image* image, const std::string& path) = 0;

    // True when a file or folder exists at `path`.
    virtual bool fileExists(const std::string& path) = 0;
};

}  // namespace nh
