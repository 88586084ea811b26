#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace nh {

// The one barrier that no exception crosses: around the body of every thread
// the helper starts, every posted task and every timer's tick, on both
// backends. The helper's own code throws nothing, but allocation reports
// exhaustion only by throwing std::bad_alloc, and a thread that cannot be
// created throws std::system_error; either, past the top of a thread or of a
// run-loop callback, would end the process with a line on standard error.
// What a request was doing when it ran out is answered by the router's own
// catch ("no-memory"); here the work is only dropped.

// Runs `work`. True when it returned, false when an exception ended it (the
// work is unwound; the exception goes no further).
template <class Work>
bool runGuarded(Work&& work) noexcept {
    try {
        work();
        return true;
    } catch (...) {
        return false;
    }
}

// Runs `work` until it returns: an attempt that an exception ends is made
// again after `pause`. For a thread of the helper's own that must not lose
// what it holds when memory runs out for a moment (the reader, with requests
// in hand): memory comes back as the main thread answers what it holds.
template <class Work>
void retryUntilDone(Work&& work, std::chrono::milliseconds pause = std::chrono::milliseconds(10)) noexcept {
    while (!runGuarded(work)) std::this_thread::sleep_for(pause);
}

// Starts a thread that runs `body` behind runGuarded. The thread, or one
// that is not joinable when none can be started now (too many threads or
// processes, or no memory for its stack): the caller decides what is lost.
std::thread startGuardedThread(std::function<void()> body) noexcept;

// The same, for a thread that runs for the life of the process; false when
// none could be started.
bool startDetachedThread(std::function<void()> body) noexcept;

}  // namespace nh
