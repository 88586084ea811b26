#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace nh {

using TimerId = std::uint64_t;

// The main thread's run loop. Everything that touches the helper's state runs
// on it: posted tasks in first-in first-out order, store notifications and
// repeating timers. Only post() and postSteps() may be called from another
// thread.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Queues a task for the main thread. Safe from any thread.
    virtual void post(std::function<void()> task) = 0;

    // Queues `count` tasks for the main thread, step(0) to step(count - 1), to
    // run in that order after everything queued before and before anything
    // queued later, handed over at once: the main thread is woken at most
    // once for all of them, and not at all when it is busy. Each step runs as
    // a task of its own would, but timers fire only before or after the
    // whole run of steps. Safe from any thread.
    virtual void postSteps(std::size_t count, std::function<void(std::size_t)> step) = 0;

    // Main thread only. Fires `tick` every `interval` until cancelled. An
    // interval of zero or less schedules nothing and returns 0, which no
    // timer has (cancelling it does nothing).
    virtual TimerId scheduleRepeating(std::chrono::milliseconds interval,
                                      std::function<void()> tick) = 0;
    virtual void cancel(TimerId timer) = 0;

    // Runs the loop on the calling (main) thread; in normal operation it never
    // returns.
    virtual void run() = 0;
};

}  // namespace nh
