#pragma once

#include "platform/accessibility.h"
#include "platform/sim/world/world.h"

namespace nh::sim {

// The simulated Accessibility API (see docs/world.md): system.json
// "accessibility" {"trusted": true} grants the permission; an application's
// windows are the "windows" of its entry in "running" (each a title, an
// {"error": <code>}, or an object {"title", "bounds": {"x", "y", "width",
// "height"}, "main", "focused", "minimized"} that answers "AXTitle",
// "AXPosition", "AXSize", "AXMain", "AXFocused" and "AXMinimized"), and its
// "answersAfterMs" how long each query of it or its windows takes ("never":
// it is hung). A query waits for the answer at most the element's messaging
// timeout (by default the platform's six seconds), sleeping on the calling
// thread as the platform's query blocks it, and then fails with
// kAxErrorCannotComplete.
class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(const World& world) : world_(world) {}

    bool trusted() override;
    std::unique_ptr<AxElement> applicationElement(std::int32_t pid) override;
    void setMessagingTimeout(AxElement& element, std::chrono::milliseconds timeout) override;
    AxAttribute attribute(const AxElement& element, std::string_view name) override;

private:
    const World& world_;
};

}  // namespace nh::sim
