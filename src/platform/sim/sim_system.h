#pragma once

#include "platform/sim/world.h"
#include "platform/system.h"

#include <optional>

namespace nh::sim {

// The simulated operating system: its version is system.json's "macOS"
// (15.0 when missing or unreadable), read on first use and then kept, as a
// running system's version does not change.
class SimSystem final : public System {
public:
    explicit SimSystem(const World& world) : world_(world) {}
    OsVersion osVersion() override;
    void prohibitActivation() override {}

private:
    const World& world_;
    std::optional<OsVersion> version_;
};

}  // namespace nh::sim
