// "mic.active": whether the default input device runs somewhere, followed by
// the audio system's notifications across changes of the default device.
#include "mic/input_watcher.h"

#include "support/requests.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

constexpr AudioObjectId kBuiltIn = 40;
constexpr AudioObjectId kHeadset = 41;

// A Mac whose default input is the built-in microphone, not running; a
// headset is plugged in, running.
struct InputWorld : test::FakeHelper {
    InputWorld() {
        audio.defaultInputDevice = kBuiltIn;
        audio.runningSomewhere = {{kBuiltIn, 0}, {kHeadset, 1}};
    }
    std::vector<json::object> request(std::string_view line) { return test::messagesFor(*this, line); }
    // The messages sent after the platform tells that `selector` of `object` changed.
    std::vector<json::object> changed(AudioObjectId object, AudioSelector selector) {
        sent.clear();
        audio.changed(object, selector);
        return sent;
    }
    std::vector<json::object> defaultChanged(std::optional<AudioObjectId> device) {
        audio.defaultInputDevice = device;
        return changed(kAudioSystemObject, kAudioDefaultInputDevice);
    }
    std::vector<json::object> running(AudioObjectId device, std::uint32_t value) {
        audio.runningSomewhere[device] = value;
        return changed(device, kAudioDeviceIsRunningSomewhere);
    }
};

json::object active(bool value) { return {{"push", "mic.active"}, {"active", value}}; }
using Messages = std::vector<json::object>;
using Listening = std::vector<std::string>;

TEST(MicActive, SwitchedOnPushesAtOnceThenEachChangeAndNothingElse) {
    InputWorld w;
    EXPECT_EQ(w.request(R"({"id":1,"type":"mic.active","on":true})"),
              (Messages{active(false), {{"id", 1}, {"result", true}}}));
    EXPECT_EQ(w.audio.listening(), (Listening{"1 dIn ", "40 gone"}));
    // Nothing is polled: no timer, and no read until the platform tells.
    EXPECT_TRUE(w.loop.timers.empty());
    EXPECT_TRUE(w.loop.tasks.empty());

    EXPECT_EQ(w.running(kBuiltIn, 1), Messages{active(true)});
    EXPECT_EQ(w.running(kBuiltIn, 7), Messages{});  // still running: no push
    EXPECT_EQ(w.changed(kBuiltIn, kAudioDeviceIsRunningSomewhere), Messages{});  // told without a change
    EXPECT_EQ(w.running(kBuiltIn, 0), Messages{active(false)});
    // Another device's changes are not listened to.
    EXPECT_EQ(w.running(kHeadset, 0), Messages{});
}

TEST(MicActive, FollowsTheDefaultInputDevice) {
    InputWorld w;
    w.request(R"({"id":1,"type":"mic.active","on":true})");
    // The headset becomes the default input: it runs, and its listener
    // replaces the built-in one's.
    EXPECT_EQ(w.defaultChanged(kHeadset), Messages{active(true)});
    EXPECT_EQ(w.audio.listening(), (Listening{"1 dIn ", "41 gone"}));
    EXPECT_EQ(w.running(kBuiltIn, 1), Messages{});
    EXPECT_EQ(w.running(kHeadset, 0), Messages{active(false)});
    // Unplugged: no input device at all, nobody records.
    w.audio.runningSomewhere[kHeadset] = 1;
    EXPECT_EQ(w.defaultChanged(kAudioUnknownObject), Messages{});
    EXPECT_EQ(w.audio.listening(), (Listening{"1 dIn "}));
    // Back to the built-in microphone, now running; then a default that
    // cannot be read counts as none.
    EXPECT_EQ(w.defaultChanged(kBuiltIn), Messages{active(true)});
    EXPECT_EQ(w.defaultChanged(std::nullopt), Messages{active(false)});
    EXPECT_EQ(w.audio.listening(), (Listening{"1 dIn "}));
}

TEST(MicActive, ADeviceThatRefusesItsListenerIsTriedAgainAtTheNextChange) {
    InputWorld w;
    w.audio.refusingListeners = {kBuiltIn};
    w.audio.runningSomewhere[kBuiltIn] = 1;
    // Its answer is still read and pushed.
    EXPECT_EQ(w.request(R"({"id":1,"type":"mic.active","on":true})"),
              (Messages{active(true), {{"id", 1}, {"result", true}}}));
    EXPECT_EQ(w.audio.listening(), (Listening{"1 dIn "}));
    w.audio.refusingListeners.clear();
    EXPECT_EQ(w.changed(kAudioSystemObject, kAudioDefaultInputDevice), Messages{});
    EXPECT_EQ(w.audio.listening(), (Listening{"1 dIn ", "40 gone"}));
}

TEST(MicActive, OnOffAndArgumentsLikeMicWatch) {
    const std::pair<const char*, Messages> cases[] = {
        {R"({"id":1,"type":"mic.active","on":true})", {active(false), {{"id", 1}, {"result", true}}}},
        // On again: the answer is pushed again, though it did not change.
        {R"({"id":2,"type":"mic.active","on":true,"extra":1})", {active(false), {{"id", 2}, {"result", true}}}},
        {R"({"id":3,"type":"mic.active","on":false})", {{{"id", 3}, {"result", true}}}},
        {R"({"id":4,"type":"mic.active"})", {{{"id", 4}, {"result", true}}}},
        {R"({"id":5,"type":"mic.active","on":"true"})", {{{"id", 5}, {"result", true}}}},
        {R"({"id":6,"type":"mic.active","on":1})", {{{"id", 6}, {"result", true}}}},
    };
    InputWorld w;
    for (const auto& [line, expected] : cases) EXPECT_EQ(w.request(line), expected) << line;
    // Off: no listener is left, and no change is told.
    EXPECT_TRUE(w.audio.listening().empty());
    EXPECT_EQ(w.running(kBuiltIn, 1), Messages{});
    // On again after off: the answer as it is now.
    EXPECT_EQ(w.request(R"({"id":7,"type":"mic.active","on":true})"),
              (Messages{active(true), {{"id", 7}, {"result", true}}}));
}

TEST(MicActive, AnAudioSystemThatRefusesToNotifyAnswersFalseAndStaysOff) {
    InputWorld w;
    w.audio.refusingListeners = {kAudioSystemObject};
    EXPECT_EQ(w.request(R"({"id":1,"type":"mic.active","on":true})"), (Messages{{{"id", 1}, {"result", false}}}));
    EXPECT_TRUE(w.audio.listening().empty());
}

TEST(MicActive, TheHelperGoneRemovesItsListeners) {
    test::FakeAudio audio;
    audio.defaultInputDevice = kBuiltIn;
    audio.runningSomewhere = {{kBuiltIn, 0}};
    test::RecordingOutput output;
    {
        mic::InputWatcher watcher(audio, output);
        EXPECT_TRUE(watcher.watch(true));
        EXPECT_EQ(audio.listeners.size(), 2u);
    }
    EXPECT_TRUE(audio.listeners.empty());
}

TEST(MicActive, IsIndependentOfTheWatcherOfRecordingProcesses) {
    InputWorld w;
    w.system.version = {13, 6, 0};  // no watcher of processes here
    EXPECT_EQ(w.request(R"({"id":1,"type":"hello"})"),
              (Messages{{{"id", 1}, {"result", {{"version", 1}, {"micWatch", false}, {"micActive", true}}}}}));
    EXPECT_EQ(w.request(R"({"id":2,"type":"mic.watch","on":true})"), (Messages{{{"id", 2}, {"result", false}}}));
    EXPECT_EQ(w.request(R"({"id":3,"type":"mic.active","on":true})"),
              (Messages{active(false), {{"id", 3}, {"result", true}}}));
}

}  // namespace
}  // namespace nh
