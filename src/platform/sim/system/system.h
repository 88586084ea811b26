#pragma once

#include "platform/sim/world/world.h"
#include "platform/system.h"

#include <optional>

namespace nh::sim {

// The simulated system's version as the world gives it now: system.json's
// "macOS", 15.0 when missing or unreadable.
OsVersion worldOsVersion(const World& world);

// The simulated operating system: its version (worldOsVersion) is read on
// first use and then kept, as a running system's version does not change.
class SimSystem final : public System {
public:
    explicit SimSystem(const World& world) : world_(world) {}
    OsVersion osVersion() override;
    void prohibitActivation() override {}
    // The simulated Mac never naps: an activity that changes nothing.
    std::unique_ptr<ProcessActivity> beginActivity(std::string_view) override {
        return std::make_unique<ProcessActivity>();
    }

private:
    const World& world_;
    std::optional<OsVersion> version_;
};

}  // namespace nh::sim
