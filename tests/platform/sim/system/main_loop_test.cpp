// The simulated main loop's repeating timers, on a clock the test sets.
#include "platform/sim/system/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nh::sim {
namespace {

using namespace std::chrono_literals;
using Clock = RepeatingTimers::Clock;

const Clock::time_point t0{};

TEST(RepeatingTimers, FireWhenDueInTheOrderScheduled) {
    RepeatingTimers timers;
    std::vector<std::string> fired;
    timers.schedule(20ms, [&] { fired.push_back("b"); }, t0 - 10ms);  // due at 10 ms
    timers.schedule(10ms, [&] { fired.push_back("a"); }, t0);         // due at 10 ms too
    EXPECT_EQ(timers.nextDue(), t0 + 10ms);
    timers.fireDue(t0 + 9ms);
    EXPECT_TRUE(fired.empty());
    timers.fireDue(t0 + 10ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(timers.nextDue(), t0 + 20ms);
    EXPECT_EQ(RepeatingTimers().nextDue(), std::nullopt);
}

TEST(RepeatingTimers, ALateTimerFiresOnceAndKeepsItsSchedule) {
    RepeatingTimers timers;
    int ticks = 0;
    timers.schedule(10ms, [&] { ++ticks; }, t0);
    // Five intervals late (the loop was busy): one tick, not five.
    timers.fireDue(t0 + 55ms);
    EXPECT_EQ(ticks, 1);
    // The next one is the first of the schedule after now, not now + 10 ms.
    EXPECT_EQ(timers.nextDue(), t0 + 60ms);
    timers.fireDue(t0 + 59ms);
    EXPECT_EQ(ticks, 1);
    timers.fireDue(t0 + 60ms);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(timers.nextDue(), t0 + 70ms);
}

TEST(RepeatingTimers, ACancelDuringATick) {
    RepeatingTimers timers;
    std::vector<std::string> fired;
    TimerId second = 0, self = 0;
    // The first cancels the second, which is due at the same time: it does
    // not fire, now or later.
    timers.schedule(10ms, [&] {
        fired.push_back("first");
        timers.cancel(second);
    }, t0);
    second = timers.schedule(10ms, [&] { fired.push_back("second"); }, t0);
    // One cancels itself: this tick was its last.
    self = timers.schedule(10ms, [&] {
        fired.push_back("self");
        timers.cancel(self);
    }, t0);
    // One schedules another, once, which waits for its own interval.
    bool scheduled = false;
    timers.schedule(10ms, [&] {
        if (!scheduled) timers.schedule(10ms, [&] { fired.push_back("new"); }, t0 + 10ms);
        scheduled = true;
        fired.push_back("scheduler");
    }, t0);
    timers.fireDue(t0 + 10ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "self", "scheduler"}));
    fired.clear();
    timers.fireDue(t0 + 20ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "scheduler", "new"}));
}

TEST(RepeatingTimers, AnIntervalOfZeroOrLessSchedulesNothing) {
    for (const auto interval : {0ms, -1ms, std::chrono::milliseconds::min()}) {
        RepeatingTimers timers;
        int ticks = 0;
        EXPECT_EQ(timers.schedule(interval, [&] { ++ticks; }, t0), 0u) << interval.count();
        EXPECT_EQ(timers.nextDue(), std::nullopt);
        timers.fireDue(t0 + 1s);  // would never return: the timer stays due
        EXPECT_EQ(ticks, 0);
        timers.cancel(0);
    }
}

TEST(RepeatingTimers, CancellingAnUnknownTimerChangesNothing) {
    RepeatingTimers timers;
    int ticks = 0;
    const TimerId id = timers.schedule(10ms, [&] { ++ticks; }, t0);
    timers.cancel(id + 1);
    timers.fireDue(t0 + 10ms);
    EXPECT_EQ(ticks, 1);
    timers.cancel(id);
    timers.cancel(id);
    timers.fireDue(t0 + 20ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timers.nextDue(), std::nullopt);
}

}  // namespace
}  // namespace nh::sim
