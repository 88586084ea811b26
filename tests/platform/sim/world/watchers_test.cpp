// The simulated Mac's watchers of the world, on real folders.
#include "platform/sim/world/watchers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace nh::sim {
namespace {

using namespace std::chrono_literals;

TEST(WatchTree, ChangesThatNeverPauseAreToldAtLeastOnceASecond) {
    test::TempDir t;
    t.write("calendars/main/a.ics", "");
    // Shared with the watcher's thread, which outlives the test.
    auto told = std::make_shared<std::atomic<int>>(0);
    watchTree(t.dir / "calendars", [told] { ++*told; });

    // Rewritten every 20 ms for 3 s: never a pause of 50 ms.
    const auto end = std::chrono::steady_clock::now() + 3000ms;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        std::ofstream(t.dir / "calendars/main/a.ics") << i;
        std::this_thread::sleep_for(20ms);
    }
    // At least twice while they came (at 1 s and 2 s), not only once they stopped.
    EXPECT_GE(told->load(), 2);
}

}  // namespace
}  // namespace nh::sim
