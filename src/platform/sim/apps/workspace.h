#pragma once

#include "platform/os_version.h"
#include "platform/sim/images/image.h"
#include "platform/sim/world/world.h"
#include "platform/workspace.h"

#include <filesystem>

namespace nh::sim {

// The simulated workspace (see docs/world.md): installed applications are
// the bundles under /Applications; system.json "urlHandlers" names the
// application that opens each URL scheme and "running" lists the running
// applications (each entry's "bundleId", "pid", "name" and
// "activationPolicy": "regular", the default, "accessory" or "prohibited");
// a folder's custom icon is the PNG file "Icon\r" inside it.
// URL text is parsed as the world's macOS version parses it (url_scheme.h),
// that version being read on first use and then kept.
class SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(const World& world) : world_(world) {}

    std::optional<std::string> applicationPath(const std::string& bundleIdentifier) override;
    std::optional<std::string> applicationPathToOpen(const std::string& url) override;
    std::optional<std::string> urlScheme(const std::string& text) override;
    std::unique_ptr<Image> icon(const std::string& path) override;
    std::vector<RunningApplication> runningApplications() override;
    bool setIcon(const Image* image, const std::string& path) override;
    bool fileExists(const std::string& path) override;

private:
    // The image named by CFBundleIconFile in the bundle folder `bundle`.
    std::unique_ptr<SimImage> bundleIcon(const RootPlace& bundle) const;

    const World& world_;
    std::optional<OsVersion> version_;
};

}  // namespace nh::sim
