#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace nh {

using TimerId = std::uint64_t;

// The main thread's run loop. Everything that touches the helper's state runs
// on it: posted tasks in first-in first-out order, store notifications and
// repeating timers. Only post() may be called from another thread.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Queues a task for the main thread. Safe from any thread.
    virtual void post(std::function<void()> task) = 0;

    // Main thread only. Fires `tick` every `interval` until cancelled.
    virtual TimerId scheduleRepeating(std::chrono::milliseconds interval,
                                      std::function<void()> tick) = 0;
    virtual void cancel(TimerId timer) = 0;

    // Runs the loop on the calling (main) thread; in normal operation it never
    // returns.
    virtual void run() = 0;
};

}  // namespace nh
