#pragma once

#include "fakes/fake_accessibility.h"
#include "fakes/fake_audio.h"
#include "fakes/fake_colors.h"
#include "fakes/fake_event_store.h"
#include "fakes/fake_images.h"
#include "fakes/fake_workspace.h"
#include "fakes/recording_output.h"
#include "helper/helper.h"
#include "platform/platform.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace nh::test {

// A main loop driven by the test: posted tasks wait until runPosted(), timers
// until fire().
struct FakeLoop : MainLoop {
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
    };
    std::deque<std::function<void()>> tasks;
    std::map<TimerId, Timer> timers;
    TimerId nextId = 1;

    void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void postSteps(std::size_t count, std::function<void(std::size_t)> step) override {
        for (std::size_t i = 0; i < count; ++i) tasks.push_back([step, i] { step(i); });
    }
    TimerId scheduleRepeating(std::chrono::milliseconds interval, std::function<void()> tick) override {
        timers[nextId] = Timer{interval, std::move(tick)};
        return nextId++;
    }
    void cancel(TimerId timer) override { timers.erase(timer); }
    void run() override { runPosted(); }

    void runPosted() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    // Fires every scheduled timer once.
    void fireTimers() {
        for (TimerId id = 1; id < nextId; ++id) {
            auto it = timers.find(id);
            if (it != timers.end()) {
                auto tick = it->second.tick;
                tick();
            }
        }
    }
};

struct FakeSystem : System {
    OsVersion version{15, 0, 0};
    int prohibitCalls = 0;
    std::vector<std::string> activityReasons;  // of every activity begun
    int activitiesHeld = 0;                    // begun and not yet ended
    OsVersion osVersion() override { return version; }
    void prohibitActivation() override { ++prohibitCalls; }
    std::unique_ptr<ProcessActivity> beginActivity(std::string_view reason) override;
};

// Bundles by path; a path that is not listed opens no bundle.
struct FakeBundles : Bundles {
    struct Entry {
        std::optional<std::string> identifier;
        std::map<std::string, InfoValue, std::less<>> info;
    };
    std::map<std::string, Entry> entries;
    std::vector<std::string> opened;

    std::unique_ptr<Bundle> open(const std::string& path) override;
};

// Every seam faked, and a helper on top of them that records what it writes.
struct FakeHelper {
    FakeLoop loop;
    FakeSystem system;
    FakeEventStore store;
    FakeBundles bundles;
    FakeAudio audio;
    FakeWorkspace workspace;
    FakeImages images;
    FakeAccessibility accessibility;
    FakeColors colors;
    Platform platform{loop, system, store, bundles, audio, workspace, images, accessibility, colors};
    RecordingOutput output;
    std::vector<json::object>& sent = output.messages;
    Helper helper{platform, output};

    FakeHelper() = default;
    FakeHelper(const FakeHelper&) = delete;
    FakeHelper& operator=(const FakeHelper&) = delete;
};

}  // namespace nh::test
