#pragma once

#include "platform/accessibility.h"
#include "platform/sim/world/world.h"

namespace nh::sim {

// The simulated Accessibility API (see docs/world.md): system.json
// "accessibility" {"trusted": true} grants the permission; an application's
// windows are the "windows" of its entry in "running".
class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(const World& world) : world_(world) {}

    bool trusted() override;
    std::unique_ptr<AxElement> applicationElement(std::int32_t pid) override;
    AxAttribute attribute(const AxElement& element, std::string_view name) override;

private:
    const World& world_;
};

}  // namespace nh::sim
