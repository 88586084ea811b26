// The simulated Mac's world: paths that stay inside it, and writes that follow no link.
#include "base/files.h"
#include "platform/sim/world/world.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace nh::sim {
namespace {
namespace fs = std::filesystem;

TEST(World, PathsStayInsideTheRoot) {
    test::TempDir t;
    t.write("root/Applications/A.app/Contents/Info.plist", "x");
    t.write("outside/secret", "s");
    fs::create_directory_symlink(t.dir / "outside", t.dir / "root/Applications/link");
    const World world(t.dir);
    EXPECT_EQ(world.hostPath("/Applications/A.app"), t.dir / "root/Applications/A.app");
    EXPECT_EQ(world.hostPath("/../../outside/secret"), t.dir / "root/outside/secret");
    EXPECT_EQ(world.hostPath("/Applications/./A.app/../A.app"), t.dir / "root/Applications/A.app");
    EXPECT_EQ(world.hostPath("/Applications/link/secret"), std::nullopt);
    EXPECT_EQ(world.hostPath("Applications/A.app"), std::nullopt);
    EXPECT_EQ(world.hostPath(""), std::nullopt);
    EXPECT_EQ(World(std::nullopt).hostPath("/Applications"), std::nullopt);
    EXPECT_EQ(world.simPath(t.dir / "root/Applications/A.app"), "/Applications/A.app");
    EXPECT_EQ(world.simPath(t.dir / "system.json"), std::nullopt);
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a folder holds: each name, with the target of a link or the bytes of a file.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path p = entry.path();
        out[p.filename().string()] = fs::is_symlink(p)     ? "-> " + fs::read_symlink(p).string()
                                     : fs::is_directory(p) ? "(folder)"
                                                           : contents(p);
    }
    return out;
}

TEST(World, WritesNeverFollowLinks) {
    test::TempDir t;
    t.write("world/calendars/.keep", "");
    t.write("outside/secret", "keep");
    const fs::path secret = t.dir / "outside/secret";
    const fs::path world = t.dir / "world";
    // Links at the file's own name, at the names temporary files had, and
    // dangling ones that an open following links would create outside.
    fs::create_symlink(secret, world / "system.json");
    for (const char* name : {".system.json.new", ".Icon-new", ".new-", "system.json.tmp"})
        fs::create_symlink(secret, world / name);
    fs::create_symlink(t.dir / "outside/created", world / ".dangling");
    auto before = listing(world);

    World(world).writeSystemJson(json::object{{"calendar", {{"authorization", "denied"}}}});
    EXPECT_EQ(contents(secret), "keep");
    EXPECT_FALSE(fs::exists(t.dir / "outside/created"));
    EXPECT_FALSE(fs::is_symlink(world / "system.json"));
    EXPECT_EQ(World(world).systemJson(), (json::object{{"calendar", {{"authorization", "denied"}}}}));
    // The links other than the target are untouched, and no temporary file is left.
    before["system.json"] = "{\"calendar\":{\"authorization\":\"denied\"}}\n";
    EXPECT_EQ(listing(world), before);

    // Nothing is written, and nothing left behind, when the target cannot be replaced.
    fs::create_directory(world / "folder");
    EXPECT_FALSE(replaceFile(world / "folder", "x"));
    EXPECT_FALSE(replaceFile(t.dir / "missing/file", "x"));
    EXPECT_FALSE(replaceFile(world / "..", "x"));
    before["folder"] = "(folder)";
    EXPECT_EQ(listing(world), before);
    EXPECT_TRUE(replaceFile(world / "folder" / "file", "new"));
    EXPECT_EQ(listing(world / "folder"), (std::map<std::string, std::string>{{"file", "new"}}));
}

TEST(World, AReplacedFileKeepsItsMode) {
    test::TempDir t;
    t.write("system.json", "{}");
    fs::permissions(t.dir / "system.json", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(World(t.dir).writeSystemJson(json::object{{"macOS", "14.0"}}));
    EXPECT_EQ(fs::status(t.dir / "system.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(World(std::nullopt).writeSystemJson({}));
}

TEST(World, OnlyRegularFilesUnderTheirBoundAreRead) {
    test::TempDir t;
    t.write("small", "12345");
    t.write("large", std::string(4097, 'x'));
    ASSERT_EQ(::mkfifo((t.dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", t.dir / "zero");
    fs::create_symlink(t.dir / "small", t.dir / "link");
    fs::create_directory(t.dir / "folder");
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"small", "12345"}, {"large", std::nullopt}, {"fifo", std::nullopt}, {"zero", std::nullopt},
        {"link", "12345"},  {"folder", std::nullopt}, {"missing", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(readSmallFile(t.dir / name, 4096), expected) << name;
    EXPECT_EQ(readSmallFile(t.dir / "link", 4096, FinalLink::refuse), std::nullopt);
    EXPECT_EQ(readSmallFile(t.dir / "small", 5), "12345");
    EXPECT_EQ(readSmallFile(t.dir / "small", 4), std::nullopt);

    // system.json as a FIFO or /dev/zero, or over its bound: the empty object, at once.
    for (const char* name : {"fifo", "zero", "large"}) {
        test::TempDir w;
        const std::string_view kind = name;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo((w.dir / "system.json").c_str(), 0600), 0);
        } else if (kind == "zero") {
            fs::create_symlink("/dev/zero", w.dir / "system.json");
        } else {
            w.write("system.json", "{\"a\":\"" + std::string(World::kMaxSystemJsonBytes, 'x') + "\"}");
        }
        EXPECT_EQ(World(w.dir).systemJson(), json::object()) << name;
    }
}

TEST(World, OpensInsideTheRootByDescriptors) {
    test::TempDir t;
    t.write("root/Applications/A.app/Contents/Info.plist", "x");
    t.write("outside/secret", "s");
    fs::create_directory_symlink(t.dir / "outside", t.dir / "root/Applications/out");
    fs::create_directory_symlink(t.dir / "root/Applications/A.app", t.dir / "root/Applications/abs");
    fs::create_directory_symlink("A.app/Contents", t.dir / "root/Applications/rel");
    fs::create_directory_symlink("../../..", t.dir / "root/Applications/up");
    fs::create_symlink("loop", t.dir / "root/loop");
    const World world(t.dir);
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"/Applications/abs/Contents/Info.plist", t.dir / "root/Applications/A.app/Contents/Info.plist"},
        {"/Applications/rel/Info.plist", t.dir / "root/Applications/A.app/Contents/Info.plist"},
        {"/Applications/rel/../A.app", t.dir / "root/Applications/A.app"},  // ".." first, as written
        {"/Applications/A.app/Missing/x", t.dir / "root/Applications/A.app/Missing/x"},
        {"/Applications/out/secret", std::nullopt},
        {"/Applications/up/outside/secret", std::nullopt},
        {"/loop", std::nullopt},
        {"/Applications/A.app/Missing/../../out", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(world.hostPath(path), expected) << path;
        const auto fd = world.openInRoot(path);
        EXPECT_EQ(fd.has_value(), expected && fs::exists(*expected)) << path;
    }
    // The descriptor is of what was checked: the folder renamed and a link
    // to outside put in its place afterwards changes nothing.
    const auto folder = world.openInRoot("/Applications/A.app");
    ASSERT_TRUE(folder);
    fs::rename(t.dir / "root/Applications/A.app", t.dir / "root/Applications/B.app");
    fs::create_directory_symlink(t.dir / "outside", t.dir / "root/Applications/A.app");
    EXPECT_TRUE(replaceFileAt(folder->get(), "Icon\r", "png"));
    EXPECT_TRUE(fs::exists(t.dir / "root/Applications/B.app/Icon\r"));
    EXPECT_FALSE(fs::exists(t.dir / "outside/Icon\r"));
    EXPECT_FALSE(world.openInRoot("/Applications/A.app").has_value());
}

}  // namespace
}  // namespace nh::sim
