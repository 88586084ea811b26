// The simulated audio system and process table, read through the watcher's
// own reads.
#include "fakes/fake_platform.h"
#include "mic/audio_reads.h"
#include "platform/sim/audio/audio.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <span>
#include <fstream>

namespace nh::sim {
namespace {
namespace fs = std::filesystem;

json::object systemWith(json::object audio) {
    audio["processes"] = json::parse(R"([
        {"object": 81, "input": 1, "pid": 4242, "bundleId": "com.example.app"},
        {"object": 82, "input": true, "bundleId": null},
        {"object": 83, "input": 0, "pid": -5, "bundleId": ""},
        {"input": 1, "pid": 9},
        {"object": 1, "input": 1, "pid": 10},
        {"object": 84, "input": "yes", "pid": 4294967296, "bundleId": 7}
    ])");
    return {{"audio", std::move(audio)},
            {"pids", {{"4242", "/Applications/Example.app/Contents/MacOS/Example"}, {"-5", 3}}}};
}

using Ids = std::vector<AudioObjectId>;

TEST(SimAudio, ReadsProcessesAndPathsFromSystemJson) {
    test::TempDir t;
    t.write("system.json", json::serialize(systemWith({})));
    const World world(t.dir);
    SimAudio audio(world);

    // Entries with no usable object id are not listed.
    EXPECT_EQ(mic::audioProcesses(audio), (Ids{81, 82, 83, 84}));
    EXPECT_EQ(mic::unsignedProperty(audio, 81, kAudioProcessIsRunningInput), 1u);
    EXPECT_EQ(mic::unsignedProperty(audio, 82, kAudioProcessIsRunningInput), 1u);
    EXPECT_EQ(mic::unsignedProperty(audio, 84, kAudioProcessIsRunningInput), 0u);
    EXPECT_EQ(mic::processPid(audio, 81), 4242);
    EXPECT_EQ(mic::processPid(audio, 82), -1);
    EXPECT_EQ(mic::processPid(audio, 83), -5);
    EXPECT_EQ(mic::processPid(audio, 84), -1);
    EXPECT_EQ(mic::processPid(audio, 0), -1);
    EXPECT_EQ(mic::processBundleId(audio, 81), "com.example.app");
    EXPECT_EQ(mic::processBundleId(audio, 82), std::nullopt);
    EXPECT_EQ(mic::processBundleId(audio, 83), std::nullopt);
    EXPECT_EQ(mic::processBundleId(audio, 84), std::nullopt);
    EXPECT_EQ(mic::executablePath(audio, 4242), "/Applications/Example.app/Contents/MacOS/Example");
    EXPECT_EQ(mic::executablePath(audio, -5), std::nullopt);
    EXPECT_EQ(mic::executablePath(audio, 9), std::nullopt);

    std::optional<std::string> text;
    EXPECT_EQ(audio.stringProperty(82, kAudioProcessBundleId, text), 0);  // succeeds with no string
    EXPECT_EQ(text, std::nullopt);
    EXPECT_NE(audio.stringProperty(84, kAudioProcessBundleId, text), 0);
}

TEST(SimAudio, ListFailuresAndSizesAreReadAfreshOnEveryCall) {
    test::TempDir t;
    const World world(t.dir);
    SimAudio audio(world);
    EXPECT_EQ(mic::audioProcesses(audio), Ids{});  // no system.json
    const std::pair<json::object, Ids> cases[] = {
        {{{"failSize", true}}, {}},
        {{{"failList", true}}, {}},
        {{{"sizeBytes", 24}}, {81, 82, 83, 84, 0, 0}},
        {{{"sizeBytes", 9}}, {81, 82}},
        {{{"sizeBytes", 0}}, {}},
        {{{"failSize", false}, {"sizeBytes", -4}}, {81, 82, 83, 84}},
        // Past the bound: as if missing, never four gigabytes to allocate.
        {{{"sizeBytes", 4294967295}}, {81, 82, 83, 84}},
        {{{"sizeBytes", SimAudio::kMaxProcessListBytes + 1}}, {81, 82, 83, 84}},
    };
    for (const auto& [audioKeys, expected] : cases) {
        t.write("system.json", json::serialize(systemWith(audioKeys)));
        EXPECT_EQ(mic::audioProcesses(audio), expected) << json::serialize(audioKeys);
    }
}

TEST(SimAudio, SystemJsonIsReadOnceForEachTurnOfTheMainLoop) {
    test::TempDir t;
    const World world(t.dir);
    test::FakeLoop loop;
    SimAudio audio(world, &loop);
    t.write("system.json", json::serialize(systemWith({})));
    EXPECT_EQ(mic::audioProcesses(audio), (Ids{81, 82, 83, 84}));
    // Changed during the turn: the same answers until the turn ends.
    t.write("system.json", json::serialize(json::object{{"audio", {{"processes", json::array()}}}}));
    EXPECT_EQ(mic::audioProcesses(audio), (Ids{81, 82, 83, 84}));
    EXPECT_EQ(mic::processPid(audio, 81), 4242);
    loop.runPosted();
    EXPECT_EQ(mic::audioProcesses(audio), Ids{});
    EXPECT_EQ(mic::processPid(audio, 81), -1);
}

TEST(SimAudio, TheDefaultInputDeviceAndWhetherItRuns) {
    test::TempDir t;
    const World world(t.dir);
    SimAudio audio(world);
    // "<default device> <its running somewhere>", the latter "-" when the read fails.
    auto seen = [&audio] {
        const AudioObjectId device = mic::defaultInputDevice(audio);
        std::uint32_t running = 0;
        const bool read =
            audio.propertyData(device, kAudioDeviceIsRunningSomewhere, std::as_writable_bytes(std::span(&running, 1))) == 0;
        return std::to_string(device) + " " + (read ? std::to_string(running) : "-");
    };
    EXPECT_EQ(seen(), "50 0");  // no system.json: the default device, not running
    const std::pair<json::object, const char*> cases[] = {
        {{{"inputRunning", true}}, "50 1"},
        {{{"inputRunning", 1}}, "50 0"},
        {{{"inputRunning", "true"}}, "50 0"},
        {{{"inputRunning", true}, {"inputDevice", 73}}, "73 1"},
        {{{"inputDevice", 1}}, "50 0"},  // the system object: no device
        {{{"inputDevice", -3}}, "50 0"},
        {{{"inputDevice", 82}}, "82 0"},  // a process object's number too; the property tells them apart
        {{{"noInputDevice", true}, {"inputRunning", true}}, "0 -"},
        {{{"noInputDevice", "yes"}, {"inputRunning", true}}, "50 1"},
    };
    for (const auto& [keys, expected] : cases) {
        t.write("system.json", json::serialize(systemWith(keys)));
        EXPECT_EQ(seen(), expected) << json::serialize(keys);
    }
    // Only the default device is there; process 82's own properties are as before.
    t.write("system.json", json::serialize(systemWith({{"inputRunning", true}})));
    std::uint32_t running = 0;
    EXPECT_NE(audio.propertyData(73, kAudioDeviceIsRunningSomewhere, std::as_writable_bytes(std::span(&running, 1))), 0);
    EXPECT_EQ(mic::unsignedProperty(audio, 82, kAudioProcessIsRunningInput), 1u);
    std::uint32_t size = 0;
    EXPECT_EQ(audio.propertyDataSize(kAudioSystemObject, kAudioDefaultInputDevice, size), 0);
    EXPECT_EQ(size, 4u);
}

// A main loop that other threads post to, and that the test runs.
struct ThreadSafeLoop : test::FakeLoop {
    std::mutex mutex;
    std::condition_variable posted;
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        posted.notify_all();
    }
    // Waits for a task (at most `timeout`), then runs every task posted; false when none came.
    bool runOnceTold(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        if (!posted.wait_for(lock, timeout, [this] { return !tasks.empty(); })) return false;
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        return true;
    }
};

TEST(SimAudio, ListenersAreToldWhenSystemJsonChangesWhatTheyListenTo) {
    test::TempDir t;
    const World world(t.dir);
    ThreadSafeLoop loop;
    SimAudio audio(world, &loop);
    SimAudio unlooped(world);
    auto replace = [&t](const json::object& audioKeys) {
        t.write("system.json.new", json::serialize(systemWith(audioKeys)));
        fs::rename(t.dir / "system.json.new", t.dir / "system.json");
    };
    replace({});
    std::vector<std::string> told;
    AudioListenerId device = 0, system = 0, none = 0;
    ASSERT_EQ(audio.addPropertyListener(kAudioSystemObject, kAudioDefaultInputDevice, [&] { told.push_back("dIn"); }, system), 0);
    ASSERT_EQ(audio.addPropertyListener(50, kAudioDeviceIsRunningSomewhere, [&] { told.push_back("gone"); }, device), 0);
    // Only the one device, only these properties, and only with a main loop.
    EXPECT_NE(audio.addPropertyListener(73, kAudioDeviceIsRunningSomewhere, [] {}, none), 0);
    EXPECT_NE(audio.addPropertyListener(81, kAudioProcessIsRunningInput, [] {}, none), 0);
    EXPECT_NE(unlooped.addPropertyListener(kAudioSystemObject, kAudioDefaultInputDevice, [] {}, none), 0);
    loop.runPosted();  // what reading posted
    const std::pair<json::object, std::vector<std::string>> steps[] = {
        {{{"inputRunning", true}}, {"gone"}},
        {{{"inputRunning", true}, {"failList", true}}, {}},  // another key: nobody is told
        // Another default device: the old one is gone too.
        {{{"inputRunning", true}, {"inputDevice", 73}}, {"dIn", "gone"}},
        {{{"noInputDevice", true}}, {"dIn"}},
    };
    for (const auto& [keys, expected] : steps) {
        told.clear();
        replace(keys);
        ASSERT_TRUE(loop.runOnceTold()) << json::serialize(keys);
        EXPECT_EQ(told, expected) << json::serialize(keys);
    }
    EXPECT_EQ(audio.removePropertyListener(system), 0);
    EXPECT_EQ(audio.removePropertyListener(device), 0);
    EXPECT_NE(audio.removePropertyListener(device), 0);
    told.clear();
    replace({{"inputRunning", true}});
    ASSERT_TRUE(loop.runOnceTold());
    EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace nh::sim
