// The simulated calendar permission: requests answered on one thread, in the
// order they fall due, and an answer that cannot be written back changing
// nothing.
#include "fakes/fake_platform.h"
#include "platform/sim/calendar/event_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nh::sim {
namespace {
using namespace std::chrono_literals;

void writeSystem(const test::TempDir& t, std::string_view json) { t.write("system.json", json); }

// Waits until `done` holds `n`, for a few seconds at most.
bool waitFor(const std::atomic<int>& done, int n) {
    for (int i = 0; i < 500 && done.load() < n; ++i) std::this_thread::sleep_for(10ms);
    return done.load() >= n;
}

TEST(SimPermission, EveryRequestIsAnsweredOnOneThreadInTheOrderMade) {
    test::TempDir t;
    writeSystem(t, R"({"calendar":{"authorization":"notDetermined","onRequest":{"becomes":"fullAccess","afterMs":50}}})");
    const World world(t.dir);
    test::FakeLoop loop;
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> done{0};
    {
        test::FakeSystem system;
        SimEventStore store(world, loop, system);
        for (int i = 0; i < 200; ++i)
            store.requestFullAccessToEvents([&, i](bool granted) {
                std::lock_guard lock(m);
                if (granted) order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                ++done;
            });
        ASSERT_TRUE(waitFor(done, 200));
        // Decided now: at once, after the others.
        store.requestAccessToEvents([&](bool granted) {
            std::lock_guard lock(m);
            if (granted) order.push_back(200);
            threads.push_back(std::this_thread::get_id());
            ++done;
        });
        ASSERT_TRUE(waitFor(done, 201));
    }
    std::vector<int> expected(201);
    for (int i = 0; i <= 200; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
    for (const auto& id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    // One change of the store for the one answer.
    EXPECT_EQ(loop.tasks.size(), 1u);
}

TEST(SimPermission, AnAnswerThatCannotBeWrittenBackChangesNothing) {
    // In a child process: no file may grow there, so system.json cannot be
    // rewritten (whoever runs the test, root included).
    const auto child = [] {
        int result = 1;
        {
            test::TempDir t;
            writeSystem(t, R"({"calendar":{"authorization":"notDetermined","onRequest":{"becomes":"fullAccess"}}})");
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit none{0, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &none);
            const World world(t.dir);
            test::FakeLoop loop;
            std::atomic<int> done{0};
            std::atomic<bool> granted{true};
            test::FakeSystem system;
            SimEventStore store(world, loop, system);
            store.requestFullAccessToEvents([&](bool g) {
                granted = g;
                ++done;
            });
            const bool answered = waitFor(done, 1);
            const bool unchanged = store.authorizationStatus() == AuthorizationStatus::notDetermined;
            if (answered && !granted && unchanged && loop.tasks.empty()) result = 0;
        }
        ::_exit(result);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nh::sim
