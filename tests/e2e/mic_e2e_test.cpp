// The microphone watcher, end to end on the demo world's bundles.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace nh::e2e {
namespace {
namespace fs = std::filesystem;

const json::object kOn{{"id", 1}, {"type", "mic.watch"}, {"on", true}};
const json::object kOff{{"id", 2}, {"type", "mic.watch"}, {"on", false}};

const char* const kHelperPath =
    "/Applications/Meetings.app/Contents/Frameworks/Meetings Helper.app/Contents/MacOS/Meetings Helper";

// Replaces system.json in one step, as the helper may read it at any moment.
void replaceSystem(const TempWorld& world, const json::object& system) {
    const fs::path temp = world.dir() / "system.json.new";
    std::ofstream(temp, std::ios::binary) << json::serialize(system);
    fs::rename(temp, world.dir() / "system.json");
}

json::object readSystem(const TempWorld& world) {
    std::ifstream in(world.dir() / "system.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return json::parse(text).as_object();
}

// The demo world's bundles and system.json.
void copyDemoWorld(const TempWorld& world) {
    world.copyFromSource("examples/world/root", "root");
    world.copyFromSource("examples/world/system.json", "system.json");
}

json::array& processesOf(json::object& system) { return system.at("audio").at("processes").as_array(); }

std::vector<std::int64_t> pidsOf(const json::object& push) {
    EXPECT_EQ(push.at("push"), "mic.changed");
    std::vector<std::int64_t> pids;
    for (const auto& p : push.at("processes").as_array()) pids.push_back(p.at("pid").as_int64());
    return pids;
}

TEST(MicWatchEndToEnd, TellsTheHostWhoRecordsAndWhenThatChanges) {
    TempWorld world;
    copyDemoWorld(world);
    HelperProcess helper(world.dir());

    // Switched on: the current list comes first, then the reply. The helper's
    // owner is read from the meeting application's binary Info.plist.
    helper.send(kOn);
    const json::object first = helper.readMessage();
    EXPECT_EQ(first, (json::object{{"push", "mic.changed"},
                                   {"processes",
                                    {{{"pid", 612},
                                      {"bundleId", "com.example.meetings.helper"},
                                      {"path", kHelperPath},
                                      {"appId", "com.example.meetings"},
                                      {"appName", "Meetings"},
                                      {"appPath", "/Applications/Meetings.app"}},
                                     {{"pid", 4242},
                                      {"bundleId", nullptr},
                                      {"path", "/usr/local/bin/audiorec"},
                                      {"appId", nullptr},
                                      {"appName", nullptr},
                                      {"appPath", nullptr}}}}}));
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", 1}, {"result", true}}));

    // The recorder stops, then starts again as another process: each change
    // is pushed by a later tick.
    json::object system = readSystem(world);
    processesOf(system).at(2).as_object()["input"] = 0;
    replaceSystem(world, system);
    EXPECT_EQ(pidsOf(helper.readMessage()), (std::vector<std::int64_t>{612}));

    processesOf(system).emplace_back(json::object{{"object", 90}, {"input", 1}, {"pid", 77}});
    system.at("pids").as_object()["77"] = "/usr/local/bin/audiorec";
    replaceSystem(world, system);
    const json::object started = helper.readMessage();
    EXPECT_EQ(pidsOf(started), (std::vector<std::int64_t>{77, 612}));
    EXPECT_EQ(started.at("processes").at(0).at("bundleId"), nullptr);  // the read fails

    // Switched off: the reply alone, and no more pushes whatever changes.
    EXPECT_EQ(helper.request(kOff), (json::object{{"id", 2}, {"result", true}}));
    processesOf(system).clear();
    replaceSystem(world, system);
    EXPECT_TRUE(helper.silentFor(2500ms));
    expectCleanExit(helper);
}

TEST(MicWatchEndToEnd, IsNotOfferedBeforeMacOs14_2) {
    TempWorld world;
    copyDemoWorld(world);
    json::object system = readSystem(world);
    system["macOS"] = "14.1";
    replaceSystem(world, system);
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request(kOn), (json::object{{"id", 1}, {"result", false}}));
    EXPECT_TRUE(helper.silentFor(1500ms));
    expectCleanExit(helper);
}

json::object activePush(bool active) { return {{"push", "mic.active"}, {"active", active}}; }

// "mic.active" on a Mac older than the watcher of recording processes: the
// device-level signal, pushed as it changes, through changes of the default
// input device, and nothing while nothing changes.
TEST(MicActiveEndToEnd, TellsWhetherTheInputRunsAndWhenThatChanges) {
    TempWorld world;
    json::object system{{"macOS", "13.6"}, {"audio", {{"inputRunning", false}}}};
    replaceSystem(world, system);
    HelperProcess helper(world.dir());
    const json::object hello = helper.request({{"id", 0}, {"type", "hello"}}).at("result").as_object();
    EXPECT_EQ(hello, (json::object{{"version", 1}, {"micWatch", false}, {"micActive", true}}));

    helper.send({{"id", 1}, {"type", "mic.active"}, {"on", true}});
    EXPECT_EQ(helper.readMessage(), activePush(false));
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", 1}, {"result", true}}));

    auto audio = [&system]() -> json::object& { return system.at("audio").as_object(); };
    const struct {
        const char* what;
        json::object audio;
        std::optional<bool> pushed;  // none: nothing within a while
    } steps[] = {
        {"someone records", {{"inputRunning", true}}, true},
        {"another key changes", {{"inputRunning", true}, {"processes", json::array()}}, std::nullopt},
        {"another default device, not running", {{"inputDevice", 73}}, false},
        {"it runs", {{"inputDevice", 73}, {"inputRunning", true}}, true},
        {"no input device at all", {{"noInputDevice", true}, {"inputRunning", true}}, false},
        {"a device again, running", {{"inputRunning", true}}, true},
    };
    for (const auto& step : steps) {
        audio() = step.audio;
        replaceSystem(world, system);
        if (step.pushed) {
            EXPECT_EQ(helper.readMessage(), activePush(*step.pushed)) << step.what;
        } else {
            EXPECT_TRUE(helper.silentFor(500ms)) << step.what;
        }
    }

    // Switched off: the reply alone, and nothing whatever changes.
    EXPECT_EQ(helper.request({{"id", 2}, {"type", "mic.active"}, {"on", false}}), (json::object{{"id", 2}, {"result", true}}));
    audio() = json::object{{"inputRunning", false}};
    replaceSystem(world, system);
    EXPECT_TRUE(helper.silentFor(500ms));
    expectCleanExit(helper);
}

// Both microphone watchers at once: each pushes what it watches.
TEST(MicActiveEndToEnd, RunsBesideTheWatcherOfRecordingProcesses) {
    TempWorld world;
    copyDemoWorld(world);
    json::object system = readSystem(world);
    system.at("audio").as_object()["inputRunning"] = true;
    replaceSystem(world, system);
    HelperProcess helper(world.dir());
    helper.send(kOn);
    EXPECT_EQ(pidsOf(helper.readMessage()), (std::vector<std::int64_t>{612, 4242}));
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", 1}, {"result", true}}));
    helper.send({{"id", 3}, {"type", "mic.active"}, {"on", true}});
    EXPECT_EQ(helper.readMessage(), activePush(true));
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", 3}, {"result", true}}));

    // Nobody records any more: the device stops, the processes go.
    processesOf(system).clear();
    system.at("audio").as_object()["inputRunning"] = false;
    replaceSystem(world, system);
    std::vector<json::object> pushes{helper.readMessage(), helper.readMessage()};
    std::sort(pushes.begin(), pushes.end(),
              [](const json::object& a, const json::object& b) { return json::serialize(a) < json::serialize(b); });
    EXPECT_EQ(pushes, (std::vector<json::object>{activePush(false), {{"push", "mic.changed"}, {"processes", json::array()}}}));
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
