#include "platform/sim/task_queue_loop.h"

#include <algorithm>
#include <optional>

namespace nh::sim {

void TaskQueueLoop::post(std::function<void()> task) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        wake = sleeping_;
    }
    if (wake) wake_.notify_one();
}

void TaskQueueLoop::postSteps(std::size_t count, std::function<void(std::size_t)> step) {
    if (count == 0) return;
    post([count, step = std::move(step)] {
        for (std::size_t i = 0; i < count; ++i) step(i);
    });
}

TimerId TaskQueueLoop::scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> tick) {
    const TimerId id = nextId_++;
    timers_.push_back(Timer{id, interval, Clock::now() + interval, std::move(tick)});
    return id;
}

void TaskQueueLoop::cancel(TimerId timer) {
    std::erase_if(timers_, [timer](const Timer& t) { return t.id == timer; });
}

std::optional<TaskQueueLoop::Clock::time_point> TaskQueueLoop::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const Timer& t : timers_)
        if (!next || t.due < *next) next = t.due;
    return next;
}

void TaskQueueLoop::fireDueTimers() {
    const auto now = Clock::now();
    // A tick may cancel or schedule timers, so each is looked up again by id.
    std::vector<TimerId> due;
    for (const Timer& t : timers_)
        if (t.due <= now) due.push_back(t.id);
    for (TimerId id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (it == timers_.end()) continue;
        // Like a run-loop timer, a late timer fires once and skips the
        // intervals it missed.
        while (it->due <= now) it->due += it->interval;
        auto tick = it->tick;
        tick();
    }
}

void TaskQueueLoop::run() {
    for (;;) {
        fireDueTimers();
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (tasks_.empty()) {
                sleeping_ = true;
                if (auto next = nextDue())
                    wake_.wait_until(lock, *next, [this] { return !tasks_.empty(); });
                else
                    wake_.wait(lock, [this] { return !tasks_.empty(); });
                sleeping_ = false;
                if (tasks_.empty()) continue;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace nh::sim
