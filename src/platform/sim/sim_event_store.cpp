#include "platform/sim/sim_event_store.h"

#include "platform/sim/tree_watcher.h"

namespace nh::sim {

void SimEventStore::observeChanges(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    if (auto dir = world_.calendarsDir()) watchTree(*dir, [this] { notifyChanged(); });
}

void SimEventStore::notifyChanged() {
    loop_.post([this] {
        if (onChange_) onChange_();
    });
}

}  // namespace nh::sim
