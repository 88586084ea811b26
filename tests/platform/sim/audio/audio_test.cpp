// The simulated audio system and process table, read through the watcher's
// own reads.
#include "fakes/fake_platform.h"
#include "mic/audio_reads.h"
#include "platform/sim/audio/audio.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
}  // namespace nh::sim
