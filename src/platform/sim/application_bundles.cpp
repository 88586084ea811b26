#include "platform/sim/application_bundles.h"

#include <algorithm>

namespace nh::sim {
namespace fs = std::filesystem;

std::vector<std::string> applicationBundles(const World& world) {
    std::vector<std::string> bundles;
    const auto applications = world.hostPath("/Applications");
    std::error_code ec;
    if (!applications || !fs::is_directory(*applications, ec)) return bundles;
    fs::recursive_directory_iterator it(*applications, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        if (entry.is_symlink(entryError) || !entry.is_directory(entryError)) continue;
        if (!entry.path().filename().string().ends_with(".app")) continue;
        if (auto path = world.simPath(entry.path())) bundles.push_back(std::move(*path));
    }
    std::sort(bundles.begin(), bundles.end());
    return bundles;
}

}  // namespace nh::sim
