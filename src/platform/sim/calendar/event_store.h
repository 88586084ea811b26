#pragma once

#include "platform/event_store.h"
#include "platform/main_loop.h"
#include "platform/sim/world/world.h"

#include <atomic>
#include <mutex>

namespace nh::sim {

// The simulated calendar database: the vdir tree under <world>/calendars,
// read afresh on every query, and the calendar permission in system.json. A
// change of either is notified, like the platform's store-change notification.
class SimEventStore final : public EventStore {
public:
    SimEventStore(const World& world, MainLoop& loop) : world_(world), loop_(loop) {}

    void observeChanges(std::function<void()> onChange) override;

    AuthorizationStatus authorizationStatus() override;
    void requestFullAccessToEvents(AccessCompletion completion) override { request(std::move(completion)); }
    void requestAccessToEvents(AccessCompletion completion) override { request(std::move(completion)); }
    // Nothing is kept between queries, so there is nothing to drop.
    void reset() override {}

    std::vector<std::shared_ptr<const Calendar>> calendars() override;
    std::vector<std::unique_ptr<const Event>> events(Date start, Date end,
                                                     std::span<const Calendar* const> calendars) override;

private:
    // A permission request, answered on a thread of its own: at once when
    // the permission is decided, otherwise by the simulated user after a while.
    void request(AccessCompletion completion);
    // The simulated user's answer: the permission is remembered in
    // system.json (when still undecided) and the change notified. Whether
    // access is granted now.
    bool answer();
    // Notifies a change when system.json holds another authorization than
    // the last one seen (edited while the helper runs).
    void authorizationMayHaveChanged();
    // Posts the change notification to the main thread, where the observer runs.
    void notifyChanged();

    const World& world_;
    MainLoop& loop_;
    std::function<void()> onChange_;
    // A change notification is posted and has not run yet: later changes
    // are told by it.
    std::atomic<bool> changeQueued_{false};
    std::mutex permission_;  // guards lastAuthorization_ and the rewriting of system.json
    AuthorizationStatus lastAuthorization_ = AuthorizationStatus::fullAccess;
};

}  // namespace nh::sim
