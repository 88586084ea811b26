#pragma once

#include "platform/main_loop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace nh::sim {

// The repeating timers of the simulated main loop, on a clock that the caller
// reads: which are due, and firing them. Main thread only.
class RepeatingTimers {
public:
    using Clock = std::chrono::steady_clock;

    // A timer that first fires at `now` + `interval`, then every `interval`;
    // none, and 0, for an interval of zero or less.
    TimerId schedule(std::chrono::milliseconds interval, std::function<void()> tick, Clock::time_point now);
    void cancel(TimerId timer);

    // When the next timer is due; none without timers.
    std::optional<Clock::time_point> nextDue() const;

    // Fires every timer due at `now`, once each, in the order they were
    // scheduled. Like a run-loop timer, a late timer fires once and skips the
    // intervals it missed: its next time is the first of its schedule after
    // `now`. A tick may cancel or schedule timers: one cancelled by an earlier
    // tick does not fire, and one scheduled by a tick waits for its interval.
    void fireDue(Clock::time_point now);

private:
    struct Timer {
        TimerId id;
        std::chrono::milliseconds interval;
        Clock::time_point due;
        std::function<void()> tick;
    };

    std::vector<Timer> timers_;
    TimerId nextId_ = 1;
};

// The main loop off macOS: a task queue with a wake-up, and repeating timers.
// Idle, it sleeps until the next task or timer is due; a task posted while it
// is busy costs no wake-up.
class SimMainLoop final : public MainLoop {
public:
    void post(std::function<void()> task) override;
    void postSteps(std::size_t count, std::function<void(std::size_t)> step) override;
    TimerId scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void cancel(TimerId timer) override;
    void run() override;

private:
    using Clock = RepeatingTimers::Clock;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    bool sleeping_ = false;                    // guarded by mutex_

    RepeatingTimers timers_;  // main thread only
};

}  // namespace nh::sim
