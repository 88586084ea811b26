// Worlds built to attack the helper: symbolic links planted where the
// simulated Mac writes, files under the size caps that cost the most to read,
// and calendar queries of the largest shape. The helper never writes outside
// the world, answers each request within a bound that only a hang would
// cross, stays within a memory limit, writes nothing to standard error and
// ends with status 0.
#include "e2e/helper_process.h"
#include "e2e/solid_png.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>

namespace nh::e2e {
namespace {
namespace fs = std::filesystem;

// Far longer than any of these requests takes: only a hang crosses it.
constexpr auto kHang = std::chrono::milliseconds(90000);

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

json::object request(HelperProcess& helper, std::string_view type, json::object arguments,
                     std::chrono::milliseconds timeout = kHang) {
    arguments["id"] = 1;
    arguments["type"] = type;
    helper.send(arguments);
    return helper.readMessage(timeout);
}

// A PNG that declares `edge` × `edge` transparent pixels but whose image data
// ends a row short: a decoder finds out at the last row. Compressed as far as
// zlib goes, about a thousandth of the decoded size.
std::string pngOneRowShort(std::uint32_t edge) {
    const std::vector<std::uint8_t> rgba(std::size_t{edge} * (edge - 1) * 4, 0);
    return test::withPngSize(rgbaPng(edge, edge - 1, rgba, true), edge, edge);
}

// An Apple icon file of `count` copies of the PNG, each its own member.
std::string icnsOf(const std::string& png, int count) {
    return test::icnsFile(std::vector<std::pair<std::string, std::string>>(count, {"ic10", png}));
}

TEST(HostileWorlds, PlantedLinksNeverLeadAWriteOutOfTheWorld) {
    TempWorld world;
    const fs::path outside = world.dir() / "outside";
    world.write("outside/secret", "keep");
    const fs::path app = world.dir() / "root/Applications/App.app";
    world.write("root/Applications/App.app/Contents/Info.plist", test::infoPlistXml("com.example.app"));
    world.write("root/Users/red.png", solidPng(40, {200, 0, 0, 255}));
    // The user will grant access; the system remembers it in system.json,
    // which is a link to a file outside the world.
    world.write("outside/system.json",
                R"({"calendar":{"authorization":"notDetermined","onRequest":{"becomes":"fullAccess"}}})");
    const std::string outsideSystem = fileText(outside / "system.json");
    fs::create_symlink(outside / "system.json", world.dir() / "system.json");
    // Links at every name these writes use or used: the targets themselves,
    // the fixed names the temporary files once had, and dangling links that an
    // open following them would create outside.
    fs::create_symlink(outside / "secret", app / "Icon\r");
    for (const fs::path& folder : {app, world.dir()}) {
        for (const char* name : {".Icon-new", ".system.json.new", ".new-"})
            fs::create_symlink(outside / "secret", folder / name);
        fs::create_symlink(outside / "created", folder / ".dangling");
    }
    HelperProcess helper(world.dir());

    EXPECT_EQ(request(helper, "app.setIcon", {{"path", "/Applications/App.app"}, {"image", "/Users/red.png"}}),
              (json::object{{"id", 1}, {"result", true}}));
    helper.send({{"id", 2}, {"type", "calendar.request"}});
    std::set<std::string> messages;
    for (int i = 0; i < 2; ++i) messages.insert(json::serialize(helper.readMessage()));
    EXPECT_EQ(messages, (std::set<std::string>{R"({"push":"calendar.changed"})", R"({"id":2,"result":"fullAccess"})"}));

    // Nothing outside changed or appeared.
    EXPECT_EQ(fileText(outside / "secret"), "keep");
    EXPECT_EQ(fileText(outside / "system.json"), outsideSystem);
    EXPECT_FALSE(fs::exists(outside / "created"));
    std::set<std::string> outsideNames;
    for (const auto& entry : fs::directory_iterator(outside)) outsideNames.insert(entry.path().filename().string());
    EXPECT_EQ(outsideNames, (std::set<std::string>{"secret", "system.json"}));
    // The targets are files of their own now; every other link is as it was,
    // and no temporary file is left.
    EXPECT_FALSE(fs::is_symlink(app / "Icon\r"));
    EXPECT_EQ(fileText(app / "Icon\r").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(fs::is_symlink(world.dir() / "system.json"));
    EXPECT_EQ(json::parse(fileText(world.dir() / "system.json")).at("calendar").at("authorization"), "fullAccess");
    for (const fs::path& folder : {app, world.dir()}) {
        std::set<std::string> links, files;
        for (const auto& entry : fs::directory_iterator(folder))
            (fs::is_symlink(entry.path()) ? links : files).insert(entry.path().filename().string());
        EXPECT_EQ(links, (std::set<std::string>{".Icon-new", ".system.json.new", ".new-", ".dangling"})) << folder;
        EXPECT_EQ(files.size(), folder == app ? 2u : 3u) << folder;  // Contents and Icon\r; outside, root and system.json
    }
    EXPECT_EQ(request(helper, "calendar.status", {}), (json::object{{"id", 1}, {"result", "fullAccess"}}));
    expectCleanExit(helper);
}

std::string corpusImage(const char* name) {
    return fileText(fs::path(NATIVE_HELPER_SOURCE_DIR) / "fuzz/corpus/image" / name);
}

TEST(HostileWorlds, ImagesThatCostTheMostToDecodeAreDecodedWithinABudget) {
    TempWorld world;
    // 256 members each declaring 4096 × 4096 pixels, each a row short (17 MB):
    // every one of them would be decoded in full, 64 MiB each, before failing.
    const std::string rowShort = icnsOf(pngOneRowShort(4096), 256);
    ASSERT_LT(rowShort.size(), std::size_t{64} << 20);
    // 256 members of one pixel with a colour profile and four texts that each
    // inflate to 16 MiB, and with broken image data: each member would be
    // inflated in turn (21 MB in all).
    std::string bombs = corpusImage("regression-png-compressed-chunks.png");
    const std::size_t text = bombs.find("zTXt") - 4, data = bombs.find("IDAT");
    ASSERT_LT(text, data);
    const std::string textChunk = bombs.substr(text, 12 + bigEndian32(bombs, text));
    bombs[data + 6] ^= 0x55;
    for (int i = 0; i < 3; ++i) bombs.insert(text, textChunk);
    world.write("root/Applications/RowShort.app/Contents/Resources/Icon.icns", rowShort);
    world.write("root/Applications/Bombs.app/Contents/Resources/Icon.icns", icnsOf(bombs, 256));
    // A progressive JPEG of 4096 × 4096 in 64 scans, each a pass over all of it.
    world.copyFromSource("tests/data/images/progressive-4096-64-scans.jpg",
                         "root/Applications/Scans.app/Contents/Resources/Icon.jpg");
    for (const char* app : {"RowShort", "Bombs", "Scans"})
        world.write("root/Applications/" + std::string(app) + ".app/Contents/Info.plist",
                    test::infoPlistXml("com.example.hostile", app == std::string("Scans") ? "Icon.jpg" : "Icon"));
    world.write("root/Applications/Plain.app/Contents/Info.plist", test::infoPlistXml("com.example.plain"));
    HelperProcess helper(world.dir());

    ASSERT_TRUE(request(helper, "app.icon", {{"path", "/Applications/Plain.app"}}).contains("result"));
    for (const char* app : {"RowShort", "Bombs", "Scans"}) {
        const std::string path = "/Applications/" + std::string(app) + ".app";
        for (int size : {16, 128}) {
            EXPECT_EQ(request(helper, "app.icon", {{"path", path}, {"size", size}}),
                      request(helper, "app.icon", {{"path", "/Applications/Plain.app"}, {"size", size}}))
                << app << " " << size;
        }
        const std::string image = path + "/Contents/Resources/" + (app == std::string("Scans") ? "Icon.jpg" : "Icon.icns");
        EXPECT_EQ(request(helper, "app.setIcon", {{"path", "/Applications/Plain.app"}, {"image", image}}),
                  (json::object{{"id", 1}, {"result", false}}))
            << app;
    }
    expectCleanExit(helper);
}

// A calendar file of `count` one-hour events, each its own UID, starting a
// second apart from 5 January 2027 00:00 UTC plus `first` seconds.
std::string manyEvents(int count, int first = 0) {
    constexpr std::time_t kJanuary5 = 1799107200;  // 2027-01-05T00:00:00Z
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = first; i < first + count; ++i) {
        const std::time_t t = kJanuary5 + i;
        std::tm utc{};
        gmtime_r(&t, &utc);
        char start[32];
        std::strftime(start, sizeof start, "%Y%m%dT%H%M%SZ", &utc);
        ics += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nSUMMARY:Event " + std::to_string(i) +
               "\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
    }
    return ics + "END:VCALENDAR\r\n";
}

// Limits the helper's address space as `ulimit -v` does.
void limitAddressSpace(HelperProcess& helper, rlim_t kib) {
    const rlimit limit{kib * 1024, kib * 1024};
    ASSERT_EQ(prlimit(helper.pid(), RLIMIT_AS, &limit, nullptr), 0);
}

TEST(HostileWorlds, ALargeEventReplyFitsAMemoryLimit) {
    TempWorld world;
    world.writeSystem({{"calendar", {{"authorization", "fullAccess"}}}});
    world.write("calendars/main/many.ics", manyEvents(60000));
    HelperProcess helper(world.dir());
    // As `ulimit -v 300000` (the query takes about 260 MB of address space, the
    // helper's threads 130 of them); sanitizers reserve terabytes of it.
    if (!kSanitized) limitAddressSpace(helper, 300000);

    const json::object reply =
        request(helper, "calendar.events", {{"from", "2027-01-05T00:00:00Z"}, {"to", "2027-01-06T00:00:00Z"}});
    ASSERT_TRUE(reply.contains("result")) << helper.stderrText();
    const json::array& events = reply.at("result").as_array();
    ASSERT_EQ(events.size(), 60000u);
    EXPECT_EQ(events.front().at("id"), "main:e0");
    EXPECT_EQ(events.back().at("id"), "main:e59999");
    expectCleanExit(helper);
}

// `count` steps of "/a".
std::string steps(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += "/a";
    return s;
}

TEST(HostileWorlds, LongPathsAndUrlsCostASmallMultipleOfTheirText) {
    TempWorld world;
    world.write("root/Applications/A.app/Contents/Info.plist", test::infoPlistXml("com.example.a"));
    HelperProcess helper(world.dir());
    // As `ulimit -v 400000`: the helper's threads take about 130 MB of it, a
    // 16 MiB request and its parse a few times its size; a list per path step
    // took a gigabyte. Sanitizers reserve terabytes of address space.
    if (!kSanitized) limitAddressSpace(helper, 400000);

    const std::string longPath = steps(8u << 20) + ".app";  // 16 MiB, past PATH_MAX: it names nothing
    const std::pair<std::pair<const char*, json::object>, json::object> cases[] = {
        {{"app.setIcon", {{"path", longPath}}}, {{"id", 1}, {"result", false}}},
        {{"app.setIcon", {{"path", "/Applications/A.app"}, {"image", steps(8u << 20)}}}, {{"id", 1}, {"result", false}}},
        {{"app.icon", {{"path", longPath}}}, {{"id", 1}, {"error", "no-icon"}}},
        {{"app.icon", {{"url", "https://example.com" + steps(4u << 20)}}}, {{"id", 1}, {"error", "no-icon"}}},
    };
    for (const auto& [sent, expected] : cases) {
        EXPECT_EQ(json::serialize(request(helper, sent.first, sent.second)), json::serialize(expected))
            << sent.first << helper.stderrText();
    }
    EXPECT_FALSE(fs::exists(world.dir() / "root/Applications/A.app/Icon\r"));
    expectCleanExit(helper);
}

TEST(HostileWorlds, AQueryGivesAtMostAHundredThousandEvents) {
    TempWorld world;
    world.writeSystem({{"calendar", {{"authorization", "fullAccess"}}}});
    // 120,000 events in two files of two calendars, read in that order; the
    // second file's events start before the first's.
    world.write("calendars/a/first.ics", manyEvents(60000, 60000));
    world.write("calendars/b/second.ics", manyEvents(60000, 0));
    HelperProcess helper(world.dir());
    // Bounded, the query fits in 400 MB of address space (it takes about 280);
    // unbounded, it took 620 MB for half a million events.
    if (!kSanitized) limitAddressSpace(helper, 400000);

    const json::object reply =
        request(helper, "calendar.events", {{"from", "2027-01-05T00:00:00Z"}, {"to", "2027-01-07T00:00:00Z"}});
    ASSERT_TRUE(reply.contains("result")) << helper.stderrText();
    const json::array& events = reply.at("result").as_array();
    ASSERT_EQ(events.size(), 100000u);
    // The first file whole, the first 40,000 of the second, ordered by start.
    EXPECT_EQ(events.front().at("id"), "b:e0");
    EXPECT_EQ(events[39999].at("id"), "b:e39999");
    EXPECT_EQ(events[40000].at("id"), "a:e60000");
    EXPECT_EQ(events.back().at("id"), "a:e119999");
    EXPECT_EQ(request(helper, "hello", {}).at("result").at("version"), 1);
    expectCleanExit(helper);
}

TEST(HostileWorlds, AFilterOfManyIdsOverManyCalendars) {
    TempWorld world;
    world.writeSystem({{"calendar", {{"authorization", "fullAccess"}}}});
    // 1,000 calendars (the unit tests take 10,000 through the same filter;
    // here each folder costs the file system more than the query does); every
    // tenth has an event.
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "c" + std::to_string(1000 + i);
        world.write("calendars/" + name + (i % 10 == 0 ? "/e.ics" : "/displayname"),
                    i % 10 == 0 ? "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTART:20270105T100000Z\r\nEND:VEVENT\r\n"
                                  "END:VCALENDAR\r\n"
                                : "");
    }
    // 100,000 ids: every other calendar, backwards, then ids of none.
    json::array ids;
    for (int i = 998; i >= 0; i -= 2) ids.emplace_back("c" + std::to_string(1000 + i));
    while (ids.size() < 100000) ids.emplace_back("missing-" + std::to_string(ids.size()));
    HelperProcess helper(world.dir());

    const json::object reply = request(
        helper, "calendar.events",
        {{"from", "2027-01-05T00:00:00Z"}, {"to", "2027-01-06T00:00:00Z"}, {"calendars", std::move(ids)}});
    ASSERT_TRUE(reply.contains("result")) << reply;
    std::vector<std::string> calendars;
    for (const auto& event : reply.at("result").as_array()) calendars.emplace_back(event.at("calendarId").as_string());
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; i += 10) expected.push_back("c" + std::to_string(1000 + i));
    EXPECT_EQ(calendars, expected);
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
