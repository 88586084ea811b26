#pragma once

#include "platform/event_store.h"
#include "platform/main_loop.h"
#include "platform/sim/world.h"

namespace nh::sim {

// The simulated calendar database: the vdir tree under <world>/calendars.
class SimEventStore final : public EventStore {
public:
    SimEventStore(const World& world, MainLoop& loop) : world_(world), loop_(loop) {}

    void observeChanges(std::function<void()> onChange) override;

private:
    // Posts the change notification to the main thread, where the observer runs.
    void notifyChanged();

    const World& world_;
    MainLoop& loop_;
    std::function<void()> onChange_;
};

}  // namespace nh::sim
