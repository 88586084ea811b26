#pragma once

#include "platform/bundles.h"
#include "platform/sim/world/world.h"

namespace nh::sim {

// Bundles are folders of the world's file system; their information property
// list is Contents/Info.plist, XML or binary. A folder without a readable
// Info.plist still opens, as a bundle with no identifier and no values.
class SimBundles final : public Bundles {
public:
    explicit SimBundles(const World& world) : world_(world) {}
    std::unique_ptr<Bundle> open(const std::string& path) override;

private:
    const World& world_;
};

}  // namespace nh::sim
