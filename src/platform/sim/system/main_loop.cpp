#include "platform/sim/system/main_loop.h"

#include "base/guarded.h"

#include <algorithm>
#include <optional>

namespace nh::sim {

TimerId RepeatingTimers::schedule(std::chrono::milliseconds interval, std::function<void()> tick,
                                  Clock::time_point now) {
    // A timer due again at once would keep the loop firing it for good.
    if (interval.count() <= 0) return 0;
    const TimerId id = nextId_++;
    timers_.push_back(Timer{id, interval, now + interval, std::move(tick)});
    return id;
}

void RepeatingTimers::cancel(TimerId timer) {
    std::erase_if(timers_, [timer](const Timer& t) { return t.id == timer; });
}

std::optional<RepeatingTimers::Clock::time_point> RepeatingTimers::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const Timer& t : timers_)
        if (!next || t.due < *next) next = t.due;
    return next;
}

void RepeatingTimers::fireDue(Clock::time_point now) {
    // A tick may cancel or schedule timers, so each is looked up again by id.
    std::vector<TimerId> due;
    for (const Timer& t : timers_)
        if (t.due <= now) due.push_back(t.id);
    for (TimerId id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (it == timers_.end()) continue;
        while (it->due <= now) it->due += it->interval;
        // A tick that runs out of memory is dropped; the timer goes on.
        runGuarded([&] {
            auto tick = it->tick;
            tick();
        });
    }
}

void SimMainLoop::post(std::function<void()> task) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake = sleeping_;
    }
    if (wake) wake_.notify_one();
}

void SimMainLoop::postSteps(std::size_t count, std::function<void(std::size_t)> step) {
    if (count == 0) return;
    // Each step behind a guard of its own, as a task of its own would be.
    post([count, step = std::move(step)] {
        for (std::size_t i = 0; i < count; ++i) runGuarded([&] { step(i); });
    });
}

TimerId SimMainLoop::scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> tick) {
    return timers_.schedule(interval, std::move(tick), Clock::now());
}

void SimMainLoop::cancel(TimerId timer) { timers_.cancel(timer); }

void SimMainLoop::run() {
    for (;;) {
        timers_.fireDue(Clock::now());
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (tasks_.empty()) {
                sleeping_ = true;
                if (auto next = timers_.nextDue())
                    wake_.wait_until(lock, *next, [this] { return !tasks_.empty(); });
                else
                    wake_.wait(lock, [this] { return !tasks_.empty(); });
                sleeping_ = false;
                if (tasks_.empty()) continue;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // A task that runs out of memory is dropped; the loop goes on.
        runGuarded(task);
    }
}

}  // namespace nh::sim
