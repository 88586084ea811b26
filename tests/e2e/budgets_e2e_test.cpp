// What a request may cost, and what the helper does when the system has less
// to give: bounded memory whatever the requests hold, and no end of the
// process, nor a line on standard error, when threads or memory run out.
#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nh::e2e {
namespace {
namespace fs = std::filesystem;

// The helper's peak resident set so far (VmHWM), in MiB; 0 under a sanitizer.
double peakResidentMib(const HelperProcess& helper) {
    if (kSanitized) return 0;
    std::ifstream status("/proc/" + std::to_string(helper.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    ADD_FAILURE() << "no VmHWM";
    return 0;
}

// The demo world, with a permission prompt that the simulated user answers
// after `afterMs`.
void writePromptWorld(const TempWorld& world, int afterMs) {
    world.copyFromSource("examples/world/root", "root");
    world.copyFromSource("examples/world/calendars", "calendars");
    std::ifstream in(fs::path(NATIVE_HELPER_SOURCE_DIR) / "examples/world/system.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json::object system = json::parse(text).as_object();
    system["calendar"].as_object()["onRequest"] = {{"becomes", "fullAccess"}, {"afterMs", afterMs}};
    world.writeSystem(system);
}

// Requests of the same shape with long number ids (which a double cannot
// hold, so each keeps its text) are read ahead no further than requests with
// long string ids: the ids' texts count in the read-ahead's bytes.
TEST(Budgets, LongNumberIdsAheadOfAHostThatDoesNotReadAreBoundedInBytes) {
    HelperProcess helper;
    const std::string digits(256 << 10, '1');
    constexpr int kCount = 2000;
    const auto idText = [&](int i) { return "1." + digits + std::to_string(i); };
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i) helper.write("{\"id\":" + idText(i) + ",\"type\":\"hello\"}\n");
    });
    std::this_thread::sleep_for(2s);
    EXPECT_LT(peakResidentMib(helper), 128);
    for (int i = 0; i < kCount; ++i) {
        const auto line = helper.readLine(30s);
        ASSERT_TRUE(line) << i;
        ASSERT_TRUE(line->starts_with("{\"id\":" + idText(i) + ",\"result\":")) << i;
    }
    writer.join();
    expectCleanExit(helper);
}

// While the permission prompt is open, the requests that wait for it hold
// their ids; past WaitingAccessRequests' bounds a request is answered
// "too-large" at once. The prompt stays open for the whole test, and the
// helper ends without the answers it waits for, as it does.
TEST(Budgets, RequestsWaitingForThePermissionPromptAreBounded) {
    TempWorld world;
    writePromptWorld(world, 600000);
    HelperProcess helper(world.dir());
    const std::string pad(4 << 20, 'w');
    constexpr int kCount = 100;
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i)
            helper.write("{\"id\":\"" + pad + std::to_string(i) + "\",\"type\":\"calendar.request\"}\n");
        helper.write("{\"id\":\"last\",\"type\":\"hello\"}\n");
    });
    std::set<std::string> refused;
    for (;;) {
        const auto line = helper.readLine(30s);
        ASSERT_TRUE(line);
        const json::object message = json::parse(*line).as_object();
        if (message.at("id") == "last") break;
        EXPECT_EQ(message.at("error"), "too-large");
        EXPECT_TRUE(refused.insert(json::serialize(message.at("id"))).second) << "a second reply";
    }
    writer.join();
    // 16 MiB of ids wait: three of 4 MiB with their copies' slots.
    EXPECT_EQ(refused.size(), std::size_t{kCount - 3});
    EXPECT_LT(peakResidentMib(helper), 200);
    expectCleanExit(helper);
}

// Hands the world's files to `uid`, who runs the helper.
void giveWorldTo(const TempWorld& world, uid_t uid) {
    ASSERT_EQ(::chown(world.dir().c_str(), uid, uid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(world.dir()))
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0) << entry.path();
}

// A user id that no process of this machine runs as: its count of processes
// is the helper's own threads.
constexpr uid_t kLoneUid = 54321;

// A copy of the helper that `uid` can run, in `dir`: the build's folder may
// be closed to other users (a checkout in a folder that mktemp -d made, of
// mode 0700).
fs::path helperRunnableBy(const test::TempDir& dir, uid_t uid) {
    const fs::path copy = dir.dir / "native-helper";
    fs::copy_file(NATIVE_HELPER_BIN, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(::chown(dir.dir.c_str(), uid, uid), 0);
    return copy;
}

// The requests sent under each limit: "calendar.request" starts the thread
// that answers the prompt; "mic.watch" starts the microphone watcher's timer.
const char* const kScript =
    "{\"id\":1,\"type\":\"hello\"}\n"
    "{\"id\":2,\"type\":\"calendar.request\"}\n"
    "{\"id\":3,\"type\":\"mic.watch\",\"on\":true}\n"
    "{\"id\":4,\"type\":\"calendar.status\"}\n"
    "{\"id\":5,\"type\":\"hello\"}\n";

// Runs kScript through `launcher`; checks that each request gets one reply,
// the microphone watcher pushes its list, and the helper ends cleanly. The
// reply to "calendar.request", or none when the helper did not start.
std::optional<json::object> runScript(const TempWorld& world, std::vector<std::string> launcher,
                                      const std::string& name, const fs::path& binary = {}) {
    HelperProcess helper(world.dir(), {}, {}, std::move(launcher), binary);
    helper.write(kScript);
    std::map<std::string, json::object> replies;
    bool pushed = false;
    while (replies.size() < 5) {
        const auto line = helper.readLine(10s);
        if (!line) break;
        json::object message = json::parse(*line).as_object();
        if (message.contains("push")) {
            pushed |= message.at("push") == "mic.changed";
            continue;
        }
        const std::string id = json::serialize(message.at("id"));
        EXPECT_TRUE(replies.emplace(id, std::move(message)).second) << name << ": a second reply to " << id;
    }
    EXPECT_EQ(replies.size(), 5u) << name;
    for (const char* id : {"1", "5"}) EXPECT_TRUE(replies[id].contains("result")) << name << " " << id;
    EXPECT_EQ(replies["3"].at("result"), true) << name;
    EXPECT_TRUE(pushed) << name << ": no mic.changed";
    expectCleanExit(helper);
    return replies["2"];
}

// Under a limit of processes (threads count as processes), the helper starts
// the threads it can: without the world's watchers it answers all the same,
// and a permission request whose thread cannot be started is answered
// "no-memory". The limit holds only for a user other than root, so the test
// drops to one (setpriv), which needs root; as another user the count would
// include every process of that user and no limit would be the helper's.
TEST(ResourceLimits, FewThreadsEndNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the helper as a user of its own (setpriv)";
    if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime starts threads of its own (TSan at start, LSan at exit)";
    // main + reader = 2; + the two watchers of the world = 4; + the thread
    // that answers the prompt = 5.
    const std::pair<int, const char*> cases[] = {{2, "no-memory"}, {3, "no-memory"}, {4, "no-memory"}, {5, nullptr}};
    const test::TempDir bin;
    const fs::path helper = helperRunnableBy(bin, kLoneUid);
    for (auto [threads, error] : cases) {
        TempWorld world;
        writePromptWorld(world, 100);
        giveWorldTo(world, kLoneUid);
        const std::string uid = std::to_string(kLoneUid);
        const auto reply = runScript(world,
                                     {"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "prlimit",
                                      "--nproc=" + std::to_string(threads), "--"},
                                     "nproc " + std::to_string(threads), helper);
        ASSERT_TRUE(reply) << threads;
        if (error)
            EXPECT_EQ(reply->at("error"), error) << threads;
        else
            EXPECT_EQ(reply->at("result"), "fullAccess") << threads;
    }
}

// Under a limit of address space the threads' stacks cannot all be had: the
// helper answers with what it can, as above. The limits start above what the
// helper needs to read at all (its reader's stack).
TEST(ResourceLimits, LittleAddressSpaceEndsNothing) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
    for (int mib : {60, 80, 120, 200}) {
        TempWorld world;
        writePromptWorld(world, 100);
        const auto reply =
            runScript(world, {"prlimit", "--as=" + std::to_string(mib << 20), "--"}, "as " + std::to_string(mib));
        ASSERT_TRUE(reply) << mib;
        // Answered after the prompt, or at once when its thread had no room.
        if (reply->contains("error"))
            EXPECT_EQ(reply->at("error"), "no-memory") << mib;
        else
            EXPECT_EQ(reply->at("result"), "fullAccess") << mib;
    }
}

// The flood of long number ids above, under a limit of address space that
// holds the read-ahead's bound with room to spare but not the id texts
// counted outside it: the reader never runs out, and every request is
// answered.
TEST(ResourceLimits, LongNumberIdsWithinALimitOfAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
    HelperProcess helper({}, {}, {}, {"prlimit", "--as=" + std::to_string(350 << 20), "--"});
    const std::string digits(256 << 10, '1');
    constexpr int kCount = 2000;
    std::thread writer([&] {
        for (int i = 0; i < kCount; ++i)
            helper.write("{\"id\":1." + digits + std::to_string(i) + ",\"type\":\"hello\"}\n");
    });
    std::this_thread::sleep_for(2s);
    for (int i = 0; i < kCount; ++i) {
        const auto line = helper.readLine(30s);
        ASSERT_TRUE(line) << i;
        ASSERT_NE(line->find(digits + std::to_string(i) + ",\"result\":{\"version\":1,"), std::string::npos) << i;
    }
    writer.join();
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e

namespace nh::e2e {
namespace {

// A calendar of 20,000 events and a list of 20,000 tasks, in files of 500.
void writeBusyWorld(const TempWorld& world) {
    constexpr int kFiles = 40, kPerFile = 500;
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (int f = 0; f < kFiles; ++f) {
        std::string events = head, tasks = head;
        for (int i = f * kPerFile; i < (f + 1) * kPerFile; ++i) {
            char day[16];
            std::snprintf(day, sizeof day, "2025%02d%02d", i % 12 + 1, i % 28 + 1);
            const std::string n = std::to_string(i);
            events += "BEGIN:VEVENT\r\nUID:e" + n + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:" + day +
                      "T090000Z\r\nDTEND:" + day + "T093000Z\r\nSUMMARY:Event " + n +
                      "\r\nDESCRIPTION:Notes of event " + n + "\r\nEND:VEVENT\r\n";
            tasks += "BEGIN:VTODO\r\nUID:t" + n + "\r\nDTSTAMP:20250101T000000Z\r\nDUE:" + day +
                     "T170000Z\r\nSUMMARY:Task " + n + "\r\nDESCRIPTION:Notes of task " + n + "\r\nEND:VTODO\r\n";
        }
        world.write("calendars/acct/work/e" + std::to_string(f) + ".ics", events + "END:VCALENDAR\r\n");
        world.write("calendars/acct/tasks/t" + std::to_string(f) + ".ics", tasks + "END:VCALENDAR\r\n");
    }
}

// Under a limit of address space, from what the helper needs to read at all
// (its reader's thread) to what serves every request, a busy calendar and
// list of tasks: every request gets one reply, the records or "no-memory",
// libical never crashes or asserts, and nothing is written to standard
// error. The store parses no file whose parse's peak is not there (each
// request's files are looked at again: a limit that refused one request
// may serve the next).
TEST(ResourceLimits, ABusyCalendarAndTaskListUnderAnyLimitOfAddressSpace) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
    TempWorld world;
    writeBusyWorld(world);
    const std::vector<std::string> requests = {
        R"({"id":1,"type":"calendar.events","from":"2025-01-01T00:00:00Z","to":"2026-01-01T00:00:00Z"})",
        R"({"id":2,"type":"reminders.items","state":"all"})",
        R"({"id":3,"type":"calendar.events","from":"2025-03-01T00:00:00Z","to":"2025-03-08T00:00:00Z"})",
        R"({"id":4,"type":"reminders.items","from":"2025-03-01T00:00:00Z","to":"2025-04-01T00:00:00Z"})",
        R"({"id":5,"type":"calendar.list"})",
    };
    const std::map<int, std::size_t> counts = {{1, 20000}, {2, 20000}, {3, 477}, {4, 1667}};
    std::set<std::string> answers;
    for (int mib = 48; mib <= 208; mib += 32) {
        HelperProcess helper(world.dir(), {}, {}, {"prlimit", "--as=" + std::to_string(mib << 20), "--"});
        for (const auto& request : requests) helper.sendLine(request);
        std::map<int, json::object> replies;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto line = helper.readLine(60s);
            ASSERT_TRUE(line) << mib << " MiB: " << replies.size() << " replies";
            json::object reply = json::parse(*line).as_object();
            const int id = static_cast<int>(reply.at("id").as_int64());
            EXPECT_TRUE(replies.emplace(id, std::move(reply)).second) << mib << " MiB: a second reply to " << id;
        }
        for (const auto& [id, reply] : replies) {
            if (reply.contains("error")) {
                EXPECT_EQ(reply.at("error"), "no-memory") << mib << " MiB, " << id;
                answers.insert(std::to_string(id) + " no-memory");
            } else if (counts.contains(id)) {
                EXPECT_EQ(reply.at("result").as_array().size(), counts.at(id)) << mib << " MiB, " << id;
                answers.insert(std::to_string(id) + " served");
            }
        }
        expectCleanExit(helper);
    }
    // The sweep covers both ends: limits that refuse each request and limits that serve it.
    for (const char* seen : {"1 no-memory", "1 served", "2 no-memory", "2 served"}) EXPECT_TRUE(answers.contains(seen)) << seen;
}

}  // namespace
}  // namespace nh::e2e
