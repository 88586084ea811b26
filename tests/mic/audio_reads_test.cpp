// The reads of the audio system and the process table, with their fallbacks.
#include "mic/audio_reads.h"

#include "fakes/fake_audio.h"

#include <gtest/gtest.h>

#include <functional>

namespace nh {
namespace {

using Ids = std::vector<AudioObjectId>;
using Calls = std::vector<std::string>;

TEST(AudioProcesses, GivesTheWholeListOrNothing) {
    struct Case {
        const char* name;
        std::function<void(test::FakeAudio&)> setup;
        Ids expected;
        Calls calls;
    };
    const Case cases[] = {
        {"listed in order", [](auto& a) { a.list = {83, 81, 82}; }, {83, 81, 82}, {"size", "list 12"}},
        {"size query refused", [](auto& a) { a.list = {81}; a.failSize = true; }, {}, {"size"}},
        {"no processes", [](auto&) {}, {}, {"size"}},
        {"fewer than four bytes", [](auto& a) { a.list = {81}; a.listSize = 3; }, {}, {"size"}},
        {"list read fails", [](auto& a) { a.list = {81, 82}; a.failList = true; }, {}, {"size", "list 8"}},
        {"list shrank", [](auto& a) { a.list = {81}; a.listSize = 12; }, {81, 0, 0}, {"size", "list 12"}},
        {"remainder dropped", [](auto& a) { a.list = {81, 82, 83}; a.listSize = 11; }, {81, 82}, {"size", "list 8"}},
        {"the most ids read", [](auto& a) { a.list = {81}; a.listSize = 1u << 20; },
         [] { Ids ids(1u << 18, 0); ids[0] = 81; return ids; }(), {"size", "list 1048576"}},
        // Never allocated: four gigabytes of ids.
        {"more than that", [](auto& a) { a.list = {81}; a.listSize = 0xFFFFFFFFu; }, {}, {"size"}},
    };
    for (const Case& c : cases) {
        test::FakeAudio audio;
        c.setup(audio);
        EXPECT_EQ(mic::audioProcesses(audio), c.expected) << c.name;
        EXPECT_EQ(audio.calls, c.calls) << c.name;
    }
}

TEST(ProcessReads, FallBackWhenAReadFails) {
    test::FakeAudio audio;
    audio.processes[81] = {1, 4242, std::optional<std::string>("com.example.app")};
    audio.processes[82] = {};                                        // every read fails
    audio.processes[83] = {0, -7, std::optional<std::string>()};    // no string object
    audio.processes[84] = {7, 0, std::optional<std::string>("")};   // the empty text

    EXPECT_EQ(mic::unsignedProperty(audio, 81, kAudioProcessIsRunningInput), 1u);
    EXPECT_EQ(mic::unsignedProperty(audio, 82, kAudioProcessIsRunningInput), 0u);
    EXPECT_EQ(mic::unsignedProperty(audio, 84, kAudioProcessIsRunningInput), 7u);
    EXPECT_EQ(mic::unsignedProperty(audio, 99, kAudioProcessIsRunningInput), 0u);

    EXPECT_EQ(mic::processPid(audio, 81), 4242);
    EXPECT_EQ(mic::processPid(audio, 82), -1);
    EXPECT_EQ(mic::processPid(audio, 83), -7);
    EXPECT_EQ(mic::processPid(audio, 84), 0);

    EXPECT_EQ(mic::processBundleId(audio, 81), "com.example.app");
    EXPECT_EQ(mic::processBundleId(audio, 82), std::nullopt);
    EXPECT_EQ(mic::processBundleId(audio, 83), std::nullopt);
    EXPECT_EQ(mic::processBundleId(audio, 84), std::nullopt);

    // Both number reads pass exactly four bytes.
    EXPECT_EQ(audio.calls[0], "piri 81 4");
    EXPECT_EQ(audio.calls[4], "ppid 81 4");
}

TEST(PathOf, ReadsTheExecutablePathOrNothing) {
    test::FakeAudio audio;
    audio.paths[4242] = "/usr/local/bin/rec";
    audio.paths[7] = "/Users/x/bad\xff\xfe\xe2\x82/caf\xc3\xa9";
    audio.paths[8] = std::string("/cut\0here", 9);
    audio.paths[9] = std::string(4095, 'p');
    audio.paths[10] = std::string(4096, 'p');

    EXPECT_EQ(mic::executablePath(audio, 4242), "/usr/local/bin/rec");
    EXPECT_EQ(mic::executablePath(audio, -1), std::nullopt);
    EXPECT_EQ(mic::executablePath(audio, 5555), std::nullopt);  // exited
    EXPECT_EQ(mic::executablePath(audio, 7), "/Users/x/bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/caf\xc3\xa9");
    EXPECT_EQ(mic::executablePath(audio, 8), "/cut");
    EXPECT_EQ(mic::executablePath(audio, 9), std::string(4095, 'p'));
    EXPECT_EQ(mic::executablePath(audio, 10), std::nullopt);  // does not fit with its NUL
    EXPECT_EQ(audio.calls[0], "path 4242 4096");
}

}  // namespace
}  // namespace nh
