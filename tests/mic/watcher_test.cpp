// The microphone users, the tick and the watcher's states.
#include "mic/watcher.h"

#include "support/requests.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nh {
namespace {

const char* const kHelperPath = "/Applications/Meet.app/Contents/Frameworks/Meet Helper.app/Contents/MacOS/Meet Helper";

// A world with a meeting application's helper recording (object 81, pid 312),
// the application itself not recording (82) and a command-line recorder (83).
struct MicWorld : test::FakeHelper {
    MicWorld() {
        audio.list = {81, 82, 83};
        audio.processes[81] = {1, 312, std::optional<std::string>("com.example.meet.helper")};
        audio.processes[82] = {0, 311, std::optional<std::string>("com.example.meet")};
        audio.processes[83] = {1, 77, std::optional<std::string>()};
        audio.paths[311] = "/Applications/Meet.app/Contents/MacOS/Meet";
        audio.paths[312] = kHelperPath;
        audio.paths[77] = "/usr/local/bin/rec";
        bundles.entries["/Applications/Meet.app"] = {"com.example.meet", {{"CFBundleName", {true, "Meet"}}}};
    }

    // Handles one request; returns what was sent for it.
    std::vector<json::object> request(std::string_view line) { return test::messagesFor(*this, line); }
    std::vector<json::object> tick() {
        sent.clear();
        loop.fireTimers();
        return sent;
    }
};

json::object record(std::int64_t pid, json::value bundleId, json::value path, json::value appId, json::value appName,
                    json::value appPath) {
    return {{"pid", pid}, {"bundleId", bundleId}, {"path", path},
            {"appId", appId}, {"appName", appName}, {"appPath", appPath}};
}

json::object push(json::array processes) { return {{"push", "mic.changed"}, {"processes", std::move(processes)}}; }

std::vector<std::int64_t> pidsOf(const json::object& push) {
    std::vector<std::int64_t> pids;
    for (const auto& p : push.at("processes").as_array()) pids.push_back(p.at("pid").as_int64());
    return pids;
}

TEST(MicUsers, ListsInputProcessesWithTheirOwningApplication) {
    MicWorld w;
    w.audio.list = {81, 82, 83, 84, 85, 0};
    w.audio.processes[84] = {};                    // flag unreadable: skipped
    w.audio.processes[85] = {1, std::nullopt, {}};  // pid unreadable: listed as -1
    std::vector<json::object> records;
    for (const auto& process : mic::recordingProcesses(w.audio, w.bundles))
        records.push_back(mic::recordingProcessRecord(process));
    EXPECT_EQ(records, (std::vector<json::object>{
                           record(312, "com.example.meet.helper", kHelperPath, "com.example.meet", "Meet",
                                  "/Applications/Meet.app"),
                           record(77, nullptr, "/usr/local/bin/rec", nullptr, nullptr, nullptr),
                           record(-1, nullptr, nullptr, nullptr, nullptr, nullptr),
                       }));
}

TEST(MicWatch, SwitchedOnPushesBeforeItsReplyThenPollsEverySecond) {
    MicWorld w;
    const auto sent = w.request(R"({"id":1,"type":"mic.watch","on":true})");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], push({record(77, nullptr, "/usr/local/bin/rec", nullptr, nullptr, nullptr),
                             record(312, "com.example.meet.helper", kHelperPath, "com.example.meet", "Meet",
                                    "/Applications/Meet.app")}));
    EXPECT_EQ(sent[1], (json::object{{"id", 1}, {"result", true}}));
    ASSERT_EQ(w.loop.timers.size(), 1u);
    EXPECT_EQ(w.loop.timers.begin()->second.interval, std::chrono::milliseconds(1000));

    // Nothing changed, the same pids in another order, another path or
    // owner for the same pids: no push.
    EXPECT_TRUE(w.tick().empty());
    w.audio.list = {83, 82, 81};
    EXPECT_TRUE(w.tick().empty());
    w.audio.paths[312] = "/usr/bin/other";
    w.audio.processes[81].bundleId = std::nullopt;
    EXPECT_TRUE(w.tick().empty());

    // The pids change: the whole sorted list.
    w.audio.processes[82].input = 1;
    auto pushed = w.tick();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pidsOf(pushed[0]), (std::vector<std::int64_t>{77, 311, 312}));
    EXPECT_EQ(pushed[0].at("processes").at(2).at("path"), "/usr/bin/other");

    // Nobody records: an empty list, once.
    w.audio.list.clear();
    EXPECT_EQ(w.tick(), std::vector<json::object>{push({})});
    EXPECT_TRUE(w.tick().empty());
}

TEST(MicWatch, SortsStablyBySignedPid) {
    MicWorld w;
    w.audio.list = {90, 91, 92, 93, 94};
    w.audio.processes[90] = {1, 900, std::optional<std::string>("first")};
    w.audio.processes[91] = {1, std::nullopt, {}};
    w.audio.processes[92] = {1, 77, {}};
    w.audio.processes[93] = {1, 900, std::optional<std::string>("second")};
    w.audio.processes[94] = {1, -5, {}};
    const auto sent = w.request(R"({"id":1,"type":"mic.watch","on":true})");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(pidsOf(sent[0]), (std::vector<std::int64_t>{-5, -1, 77, 900, 900}));
    EXPECT_EQ(sent[0].at("processes").at(3).at("bundleId"), "first");
    EXPECT_EQ(sent[0].at("processes").at(4).at("bundleId"), "second");
    EXPECT_TRUE(w.tick().empty());

    // One of the twins goes: the signature changes though the set does not.
    w.audio.list = {90, 91, 92, 94};
    const auto fewer = w.tick();
    ASSERT_EQ(fewer.size(), 1u);
    EXPECT_EQ(pidsOf(fewer[0]), (std::vector<std::int64_t>{-5, -1, 77, 900}));

    // Many records with one pid, mixed with others, keep their order.
    w.audio.list.clear();
    for (AudioObjectId id = 100; id < 160; ++id) {
        w.audio.list.push_back(id);
        const bool twin = id % 2 == 0;
        w.audio.processes[id] = {1, twin ? 500 : static_cast<std::int32_t>(1000 - id),
                                 std::optional<std::string>(std::to_string(id))};
    }
    const auto many = w.tick();
    ASSERT_EQ(many.size(), 1u);
    std::vector<std::string> twins;
    for (const auto& p : many[0].at("processes").as_array())
        if (p.at("pid") == 500) twins.emplace_back(p.at("bundleId").as_string());
    ASSERT_EQ(twins.size(), 30u);
    EXPECT_TRUE(std::is_sorted(twins.begin(), twins.end()));
}

TEST(MicWatch, OnAgainPushesAgainAndOffStops) {
    MicWorld w;
    w.request(R"({"id":1,"type":"mic.watch","on":true})");
    const auto again = w.request(R"({"id":2,"type":"mic.watch","on":true})");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(pidsOf(again[0]), (std::vector<std::int64_t>{77, 312}));
    EXPECT_EQ(w.loop.timers.size(), 1u);  // the first timer was stopped

    EXPECT_EQ(w.request(R"({"id":3,"type":"mic.watch","on":false})"),
              (std::vector<json::object>{{{"id", 3}, {"result", true}}}));
    EXPECT_TRUE(w.loop.timers.empty());
    w.audio.list.clear();
    EXPECT_TRUE(w.tick().empty());

    // Off and on again: the current list again, even when it was sent before.
    w.audio.list = {81, 82, 83};
    EXPECT_EQ(w.request(R"({"id":4,"type":"mic.watch","on":true})").size(), 2u);
}

TEST(MicWatch, HoldsAProcessActivityExactlyWhileOn) {
    MicWorld w;
    const auto held = [&] { return std::pair{w.system.activitiesHeld, w.system.activityReasons.size()}; };
    const std::pair<const char*, std::pair<int, std::size_t>> steps[] = {
        {R"({"id":1,"type":"mic.watch","on":true})", {1, 1}},
        {R"({"id":2,"type":"mic.watch","on":true})", {1, 1}},  // on again: the same activity
        {R"({"id":3,"type":"mic.watch","on":false})", {0, 1}},
        {R"({"id":4,"type":"mic.watch"})", {0, 1}},
        {R"({"id":5,"type":"mic.watch","on":true})", {1, 2}},
        {R"({"id":6,"type":"mic.watch","on":"no"})", {0, 2}},
    };
    for (const auto& [line, expected] : steps) {
        w.request(line);
        EXPECT_EQ(held(), expected) << line;
    }
    // Where the watcher does not work, none is begun.
    MicWorld old;
    old.system.version = {14, 1, 0};
    old.request(R"({"id":1,"type":"mic.watch","on":true})");
    EXPECT_TRUE(old.system.activityReasons.empty());
}

TEST(MicWatch, OnAbsentOrNotABooleanSwitchesOff) {
    for (const char* on : {"", R"(,"on":"true")", R"(,"on":1)", R"(,"on":null)", R"(,"on":[true])"}) {
        MicWorld w;
        w.request(R"({"id":1,"type":"mic.watch","on":true})");
        EXPECT_EQ(w.request(std::string(R"({"id":2,"type":"mic.watch")") + on + "}"),
                  (std::vector<json::object>{{{"id", 2}, {"result", true}}}))
            << on;
        EXPECT_TRUE(w.loop.timers.empty()) << on;
    }
}

TEST(MicWatch, UnavailableBeforeMacOs14_2) {
    for (OsVersion version : {OsVersion{13, 6, 0}, OsVersion{14, 0, 0}, OsVersion{14, 1, 2}}) {
        MicWorld w;
        w.system.version = version;
        for (const char* line : {R"({"id":1,"type":"mic.watch","on":true})", R"({"id":1,"type":"mic.watch"})"}) {
            EXPECT_EQ(w.request(line), (std::vector<json::object>{{{"id", 1}, {"result", false}}})) << line;
        }
        EXPECT_TRUE(w.loop.timers.empty());
        EXPECT_TRUE(w.audio.calls.empty());
    }
    // Where it does not work, a request changes nothing of a watcher that is
    // on: its timer stays, and the list it pushed last is not pushed again.
    MicWorld on;
    on.request(R"({"id":1,"type":"mic.watch","on":true})");
    on.system.version = {14, 1, 2};
    EXPECT_EQ(on.request(R"({"id":2,"type":"mic.watch"})"), (std::vector<json::object>{{{"id", 2}, {"result", false}}}));
    EXPECT_EQ(on.loop.timers.size(), 1u);
    EXPECT_EQ(on.system.activitiesHeld, 1);
    EXPECT_TRUE(on.tick().empty());
    MicWorld w;
    w.system.version = {14, 2, 0};
    EXPECT_EQ(w.request(R"({"id":1,"type":"mic.watch","on":true})").size(), 2u);
}

// An output whose writing lets the watcher poll again before it returns.
class PollingOutput : public Output {
public:
    mic::Watcher* watcher = nullptr;
    std::vector<json::object> messages;
    void endIfClosed() override {}

protected:
    void writeLines(std::string_view line) override {
        messages.push_back(json::parse(line).as_object());
        if (messages.size() == 1) watcher->poll();
    }
};

TEST(MicWatch, APollDuringAPushDoesNotPushTheSameListAgain) {
    MicWorld w;
    PollingOutput output;
    mic::Watcher watcher(w.platform, output);
    output.watcher = &watcher;
    EXPECT_TRUE(watcher.watch(true));
    ASSERT_EQ(output.messages.size(), 1u);
    EXPECT_EQ(pidsOf(output.messages[0]), (std::vector<std::int64_t>{77, 312}));
}

TEST(MicWatch, EveryPollFirstChecksThatTheOutputIsOpen) {
    MicWorld w;
    w.request(R"({"id":1,"type":"mic.watch","on":true})");
    EXPECT_EQ(w.output.closedChecks, 1);
    w.tick();
    w.tick();
    EXPECT_EQ(w.output.closedChecks, 3);
}

}  // namespace
}  // namespace nh
