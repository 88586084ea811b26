#pragma once

#include "platform/main_loop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace nh::sim {

// The main loop off macOS: a task queue with a wake-up, and a list of
// repeating timers. Idle, it sleeps until the next task or timer is due; a
// task posted while it is busy costs no wake-up.
class TaskQueueLoop final : public MainLoop {
public:
    void post(std::function<void()> task) override;
    void postSteps(std::size_t count, std::function<void(std::size_t)> step) override;
    TimerId scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void cancel(TimerId timer) override;
    void run() override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        TimerId id;
        std::chrono::milliseconds interval;
        Clock::time_point due;
        std::function<void()> tick;
    };

    void fireDueTimers();
    std::optional<Clock::time_point> nextDue() const;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;  // guarded by mutex_
    bool sleeping_ = false;                    // guarded by mutex_

    // Main thread only.
    std::vector<Timer> timers_;
    TimerId nextId_ = 1;
};

}  // namespace nh::sim
