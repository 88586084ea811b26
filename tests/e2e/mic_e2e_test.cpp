// The microphone watcher, end to end on the demo world's bundles.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <fstream>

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

json::array& processesOf(json::object& system) { return system.at("audio").at("processes").as_array(); }

std::vector<std::int64_t> pidsOf(const json::object& push) {
    EXPECT_EQ(push.at("push"), "mic.changed");
    std::vector<std::int64_t> pids;
    for (const auto& p : push.at("processes").as_array()) pids.push_back(p.at("pid").as_int64());
    return pids;
}

TEST(MicWatchEndToEnd, TellsTheHostWhoRecordsAndWhenThatChanges) {
    TempWorld world;
    world.copyFromSource("examples/world/root", "root");
    world.copyFromSource("examples/world/system.json", "system.json");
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
    world.copyFromSource("examples/world/root", "root");
    world.copyFromSource("examples/world/system.json", "system.json");
    json::object system = readSystem(world);
    system["macOS"] = "14.1";
    replaceSystem(world, system);
    HelperProcess helper(world.dir());
    EXPECT_EQ(helper.request(kOn), (json::object{{"id", 1}, {"result", false}}));
    EXPECT_TRUE(helper.silentFor(1500ms));
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
