#include "platform/macos/backends.h"

#include "base/guarded.h"

#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include <memory>
#include <unordered_map>

namespace nh::macos {
namespace {

// Runs one posted task on the main thread and frees it. A task that runs
// out of memory is dropped (runGuarded); the loop goes on.
void runPosted(void* context) {
    const std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(context));
    @autoreleasepool {
        runGuarded(*task);
    }
}

struct Steps {
    std::size_t count;
    std::function<void(std::size_t)> step;
};

// Runs a posted run of steps on the main thread and frees it. Each step has
// its own autorelease pool, as a task of its own would, so that what one
// request's handling autoreleases is freed before the next one's.
void runSteps(void* context) {
    const std::unique_ptr<Steps> steps(static_cast<Steps*>(context));
    for (std::size_t i = 0; i < steps->count; ++i) {
        @autoreleasepool {
            runGuarded([&] { steps->step(i); });
        }
    }
}

// The main thread's run loop: posted tasks go to the main dispatch queue,
// repeating timers are NSTimers on the main run loop, and NSRunLoop runs
// both, with the store-change observer's main operation queue.
class MacMainLoop final : public MainLoop {
public:
    void post(std::function<void()> task) override {
        // The task moves to the heap as it is: nothing it holds is copied.
        dispatch_async_f(dispatch_get_main_queue(), new std::function<void()>(std::move(task)), runPosted);
    }

    void postSteps(std::size_t count, std::function<void(std::size_t)> step) override {
        // One dispatch for the whole run: the main queue wakes the main
        // thread's run loop only when it was empty.
        if (count == 0) return;
        dispatch_async_f(dispatch_get_main_queue(), new Steps{count, std::move(step)}, runSteps);
    }

    TimerId scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> tick) override {
        if (interval.count() <= 0) return 0;  // NSTimer would fire every tenth of a millisecond
        const TimerId id = nextId_++;
        timers_[id] = [NSTimer scheduledTimerWithTimeInterval:static_cast<double>(interval.count()) / 1000.0
                                                      repeats:YES
                                                        block:^(NSTimer*) {
                                                          @autoreleasepool {
                                                              runGuarded(tick);
                                                          }
                                                        }];
        return id;
    }

    void cancel(TimerId timer) override {
        const auto it = timers_.find(timer);
        if (it == timers_.end()) return;
        [it->second invalidate];
        timers_.erase(it);
    }

    void run() override {
        NSRunLoop* loop = nil;
        // Nothing drains a pool before the loop runs: the port (a convenience
        // constructor's, autoreleased) gets one of its own, which the run
        // loop's retain outlives.
        @autoreleasepool {
            loop = [NSRunLoop mainRunLoop];
            // A run loop with no input source returns from run at once. A
            // port that never receives anything keeps this one running from
            // the start, before the first timer, whatever the system counts.
            [loop addPort:[NSMachPort port] forMode:NSDefaultRunLoopMode];
        }
        [loop run];
    }

private:
    std::unordered_map<TimerId, NSTimer*> timers_;  // main thread only
    TimerId nextId_ = 1;
};

}  // namespace

MainLoop& mainLoop() {
    static MacMainLoop loop;
    return loop;
}

}  // namespace nh::macos
