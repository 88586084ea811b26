// The simulated Mac's world: paths that stay inside it, and writes that follow no link.
#include "base/files.h"
#include "platform/sim/world/world.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nh::sim
