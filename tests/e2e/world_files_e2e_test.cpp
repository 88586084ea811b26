// The world's files as an attacker would leave them: FIFOs and devices where
// files are read, with the helper still answering every request and ending at
// the end of its input.
#include "e2e/helper_process.h"
#include "e2e/solid_png.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace nh::e2e {
namespace {
namespace fs = std::filesystem;

// A FIFO with no writer, or a link to /dev/zero: opened as a file, the first
// blocks for good and the second never ends.
void plantUnreadable(const fs::path& at, bool fifo) {
    std::error_code ec;
    fs::remove(at, ec);
    if (fifo)
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
    else
        fs::create_symlink("/dev/zero", at);
}

TEST(WorldFiles, FifosAndDevicesAreNoFilesAndNeverStallTheHelper) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "/dev/zero");
        TempWorld world;
        world.write("root/Applications/App.app/Contents/Info.plist", test::infoPlistXml("com.example.app"));
        world.write("root/Applications/App.app/Icon\r", "");
        world.write("calendars/work/displayname", "");
        world.write("calendars/work/a.ics", "");
        for (const char* file : {"system.json", "root/Applications/App.app/Contents/Info.plist",
                                 "root/Applications/App.app/Icon\r", "calendars/work/displayname",
                                 "calendars/work/a.ics"})
            plantUnreadable(world.dir() / file, fifo);
        HelperProcess helper(world.dir());

        // system.json counts as {}: macOS 15.0, full access, nothing running.
        EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}),
                  (json::object{{"id", 1}, {"result", {{"version", 1}, {"micWatch", true}, {"micActive", true}}}}));
        EXPECT_EQ(helper.request({{"id", 2}, {"type", "calendar.status"}}),
                  (json::object{{"id", 2}, {"result", "fullAccess"}}));
        const json::object calendars = helper.request({{"id", 3}, {"type", "calendar.list"}});
        ASSERT_EQ(calendars.at("result").as_array().size(), 1u);
        EXPECT_EQ(calendars.at("result").as_array()[0].at("title"), "work");
        EXPECT_EQ(helper.request({{"id", 4}, {"type", "calendar.events"}, {"from", "2026-01-01T00:00:00Z"},
                                  {"to", "2026-02-01T00:00:00Z"}}),
                  (json::object{{"id", 4}, {"result", json::array()}}));
        // The generic icon: neither the custom icon nor the Info.plist is read.
        EXPECT_TRUE(helper.request({{"id", 5}, {"type", "app.icon"}, {"path", "/Applications/App.app"}})
                        .contains("result"));
        // Switched on, the watcher pushes the empty list first, then replies.
        EXPECT_EQ(helper.request({{"id", 6}, {"type", "mic.watch"}, {"on", true}}),
                  (json::object{{"push", "mic.changed"}, {"processes", json::array()}}));
        EXPECT_EQ(helper.readMessage(), (json::object{{"id", 6}, {"result", true}}));
        expectCleanExit(helper);
    }
}

TEST(WorldFiles, TheHelperEndsAtTheEndOfInputWhateverSystemJsonIs) {
    // No request at all: only start-up has read system.json.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "/dev/zero");
        TempWorld world;
        plantUnreadable(world.dir() / "system.json", fifo);
        HelperProcess helper(world.dir());
        expectCleanExit(helper);
    }
}

// Each name in `folder` and below, with the bytes of each file.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out[entry.path().lexically_relative(folder).string()] =
            entry.is_directory() ? "(folder)" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

TEST(WorldFiles, ABundleSwappedForALinkDuringSetIconNeverLeadsOutside) {
    TempWorld world;
    world.write("root/Applications/App.app/Contents/Info.plist", test::infoPlistXml("com.example.app"));
    world.write("root/Users/red.png", solidPng(8, {200, 0, 0, 255}));
    world.write("outside/Out.app/Icon\r", "keep");
    world.write("outside/Out.app/Contents/Info.plist", "keep");
    const auto outsideBefore = treeOf(world.dir() / "outside");
    const fs::path app = world.dir() / "root/Applications/App.app";
    const fs::path link = world.dir() / "root/Applications/Link.app";
    fs::create_directory_symlink(world.dir() / "outside/Out.app", link);
    if (::renameat2(AT_FDCWD, app.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "this file system cannot exchange names";
    HelperProcess helper(world.dir());

    // The bundle and the link trade names as fast as they can, while icons
    // are set and removed at the bundle's path.
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            ::renameat2(AT_FDCWD, app.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            ++swaps;
        }
    });
    const auto end = std::chrono::steady_clock::now() + 3s;
    int requests = 0;
    for (; std::chrono::steady_clock::now() < end; ++requests) {
        json::object set{{"id", requests}, {"type", "app.setIcon"}, {"path", "/Applications/App.app"}};
        if (requests % 2 == 0) set["image"] = "/Users/red.png";
        const json::object reply = helper.request(set);
        ASSERT_TRUE(reply.at("result").is_bool()) << json::serialize(reply);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), requests);

    // Nothing was created or removed outside, and nothing was left behind inside.
    EXPECT_EQ(treeOf(world.dir() / "outside"), outsideBefore);
    const fs::path real = fs::is_symlink(app) ? link : app;
    for (const auto& entry : fs::directory_iterator(real))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".new-")) << entry.path();
    expectCleanExit(helper);
}

TEST(WorldFiles, AHugeAudioListSizeIsNeverAllocated) {
    TempWorld world;
    world.writeSystem(json::parse(R"({"macOS":"15.0","audio":{"sizeBytes":4294967295,
        "processes":[{"object":81,"input":1,"pid":612,"bundleId":"com.example.rec"}]},
        "pids":{"612":"/usr/local/bin/rec"}})").as_object());
    HelperProcess helper(world.dir());
    helper.send({{"id", 1}, {"type", "mic.watch"}, {"on", true}});
    const json::object first = helper.readMessage();
    ASSERT_EQ(first.at("push"), "mic.changed") << helper.stderrText();
    ASSERT_EQ(first.at("processes").as_array().size(), 1u);
    EXPECT_EQ(first.at("processes").as_array()[0].at("pid"), 612);
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", 1}, {"result", true}}));
    expectCleanExit(helper);
}

TEST(WorldFiles, NoNewFileIsLeftWhenTheHelperEndsDuringAWriteBack) {
    // The answer is written back as the input ends: the end waits for the
    // write in progress, or no write starts.
    for (int run = 0; run < 20; ++run) {
        TempWorld world;
        world.writeSystem(json::parse(R"({"calendar":{"authorization":"notDetermined",
            "onRequest":{"becomes":"fullAccess","afterMs":0}}})").as_object());
        HelperProcess helper(world.dir());
        helper.sendLine(R"({"id":1,"type":"calendar.request"})");
        helper.closeInput();
        EXPECT_EQ(helper.waitForExit(), 0);
        EXPECT_EQ(helper.stderrText(), "");
        for (const auto& entry : fs::directory_iterator(world.dir()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".new-")) << run;
    }
}

// The helper's thread count, from /proc/<pid>/status.
int threadCount(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

TEST(WorldFiles, ThousandsOfWaitingPermissionRequestsShareOneThread) {
    TempWorld world;
    world.writeSystem(json::parse(R"({"calendar":{"authorization":"notDetermined",
        "onRequest":{"becomes":"fullAccess","afterMs":1500}}})").as_object());
    HelperProcess helper(world.dir());
    constexpr int kRequests = 2000;
    std::string lines;
    for (int i = 0; i < kRequests; ++i) lines += R"({"id":)" + std::to_string(i) + R"(,"type":"calendar.request"})" "\n";
    helper.write(lines);
    // Every request has been handled once this is answered; their answers wait.
    EXPECT_EQ(helper.request({{"id", "after"}, {"type", "hello"}}).at("id"), "after");
    // The main thread, the reader, the two watchers of the world and the one
    // that answers permission requests.
    const int threads = threadCount(helper.pid());
    EXPECT_GT(threads, 0);
    EXPECT_LE(threads, 6);

    // One answer for all: one change of the store, and every request told.
    std::set<std::string> ids;
    int pushes = 0;
    for (int i = 0; i < kRequests + 1; ++i) {
        const json::object message = helper.readMessage();
        if (message.contains("push")) {
            ++pushes;
            continue;
        }
        EXPECT_EQ(message.at("result"), "fullAccess");
        ids.insert(json::serialize(message.at("id")));
    }
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(ids.size(), std::size_t{kRequests});
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
