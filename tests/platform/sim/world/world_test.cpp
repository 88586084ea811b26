// The simulated Mac's world: paths that stay inside it, and writes that follow no link.
#include "base/files.h"
#include "platform/sim/world/world.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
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

TEST(World, APathLongerThanPathMaxNamesNothing) {
    test::TempDir t;
    t.write("root/Applications/A.app/Contents/Info.plist", "x");
    const World world(t.dir);
    // "." names are no steps: the same folder at every length.
    const auto padded = [](std::size_t length) {
        std::string path = "/Applications/A.app";
        while (path.size() + 2 <= length) path += "/.";
        if (path.size() < length) path += "/";
        return path;
    };
    const std::pair<std::size_t, bool> cases[] = {{kMaxPathBytes, true}, {kMaxPathBytes + 1, false}, {16u << 20, false}};
    for (const auto& [length, names] : cases) {
        const std::string path = padded(length);
        ASSERT_EQ(path.size(), length);
        const auto place = world.resolve(path);
        EXPECT_EQ(place.has_value(), names) << length;
        if (place) {
            EXPECT_EQ(place->simPath(), "/Applications/A.app") << length;
        }
        EXPECT_EQ(world.openInRoot(path).has_value(), names) << length;
    }
    // Below a place, the same bound.
    const auto bundle = world.resolve("/Applications/A.app");
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->below("Contents/Info.plist")->exists());
    EXPECT_FALSE(bundle->below(std::string(kMaxPathBytes + 1, '/') + "x").has_value());
}

TEST(World, ReadsThroughTheDescriptorsItChecked) {
    test::TempDir t;
    t.write("root/Applications/A.app/Contents/Info.plist", "inside");
    t.write("root/Applications/A.app/Contents/Other", "other");
    t.write("outside/Contents/Info.plist", "outside");
    const World world(t.dir);
    const fs::path apps = t.dir / "root/Applications";
    const auto swapForLink = [&] {
        fs::rename(apps / "A.app", apps / "B.app");
        fs::create_directory_symlink(t.dir / "outside", apps / "A.app");
    };

    // The bundle folder swapped for a link after it was checked: what is
    // read below it is still read from the folder that was checked.
    auto bundle = world.resolve("/Applications/A.app");
    ASSERT_TRUE(bundle && bundle->isFolder());
    swapForLink();
    const auto info = bundle->below("Contents/Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->readFile(4096), "inside");
    EXPECT_FALSE(world.resolve("/Applications/A.app/Contents/Info.plist").has_value());  // leads out
    fs::remove(apps / "A.app");
    fs::rename(apps / "B.app", apps / "A.app");

    // A file found and then replaced, by a link or by another file, is not
    // read: only the file that was checked.
    const std::pair<const char*, std::function<void(const fs::path&)>> swaps[] = {
        {"a link to outside", [&](const fs::path& f) { fs::create_symlink(t.dir / "outside/Contents/Info.plist", f); }},
        {"another file", [&](const fs::path& f) { fs::copy_file(apps / "A.app/Contents/Other", f); }},
        {"a FIFO", [&](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const auto& [what, put] : swaps) {
        const fs::path file = apps / "A.app/Contents/Info.plist";
        const auto place = world.resolve("/Applications/A.app/Contents/Info.plist");
        ASSERT_TRUE(place && place->exists()) << what;
        fs::rename(file, apps / "A.app/Contents/Kept");
        put(file);
        EXPECT_EQ(place->readFile(4096), std::nullopt) << what;
        EXPECT_EQ(place->reopen(O_RDONLY | O_NONBLOCK), std::nullopt) << what;
        fs::remove(file);
        fs::rename(apps / "A.app/Contents/Kept", file);
        EXPECT_EQ(world.resolve("/Applications/A.app/Contents/Info.plist")->readFile(4096), "inside") << what;
    }
}

TEST(World, FlushesAFolderOnAnyDescriptorOfIt) {
    test::TempDir t;
    t.write("folder/file", "x");
    // An O_PATH descriptor cannot be flushed itself (EBADF): the folder is
    // opened again from it.
    const UniqueFd path(::open((t.dir / "folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd read(::open((t.dir / "folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const UniqueFd file(::open((t.dir / "folder/file").c_str(), O_RDONLY | O_CLOEXEC));
    const std::pair<const char*, std::pair<int, bool>> cases[] = {
        {"O_PATH folder", {path.get(), true}},
        {"O_RDONLY folder", {read.get(), true}},
        {"a file", {file.get(), false}},
        {"none", {-1, false}},
    };
    for (const auto& [what, c] : cases) EXPECT_EQ(syncFolder(c.first), c.second) << what;
    // And a write-back into a folder open as O_PATH, as the world's are.
    EXPECT_TRUE(replaceFileAt(path.get(), "file", "new"));
    EXPECT_EQ(contents(t.dir / "folder/file"), "new");
}

}  // namespace
}  // namespace nh::sim
