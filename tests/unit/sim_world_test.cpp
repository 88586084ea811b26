// The simulated Mac's file system and bundles.
#include "base/files.h"
#include "platform/sim/apps/bundles.h"
#include "platform/sim/world/world.h"
#include "support/temp_dir.h"

#include <plist/plist.h>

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

std::string binaryPlist(const char* identifier, const char* displayName, bool numericName) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier));
    plist_dict_set_item(dict, "CFBundleDisplayName",
                        numericName ? plist_new_uint(7) : plist_new_string(displayName));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(dict);
    return out;
}

TEST(SimBundles, ReadsXmlAndBinaryInfoPlists) {
    test::TempDir t;
    t.write("root/Applications/Xml.app/Contents/Info.plist",
            R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.xml</string>
<key>CFBundleName</key><string>Caf&#233; Xml</string>
<key>LSUIElement</key><true/>
</dict></plist>)");
    t.write("root/Applications/Bin.app/Contents/Info.plist", binaryPlist("com.example.bin", "Bin", true));
    t.write("root/Applications/Empty.app/Contents/MacOS/Empty", "");
    t.write("root/Applications/Broken.app/Contents/Info.plist", "<plist><dict><key>");
    const World world(t.dir);
    SimBundles bundles(world);

    auto xml = bundles.open("/Applications/Xml.app");
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->identifier(), "com.example.xml");
    EXPECT_EQ(xml->infoValue("CFBundleName")->text, "Caf\xc3\xa9 Xml");
    EXPECT_FALSE(xml->infoValue("LSUIElement")->isString);
    EXPECT_EQ(xml->infoValue("CFBundleDisplayName"), std::nullopt);

    auto bin = bundles.open("/Applications/Bin.app");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->identifier(), "com.example.bin");
    EXPECT_FALSE(bin->infoValue("CFBundleDisplayName")->isString);

    for (const char* noInfo : {"/Applications/Empty.app", "/Applications/Broken.app"}) {
        auto b = bundles.open(noInfo);
        ASSERT_TRUE(b) << noInfo;
        EXPECT_EQ(b->identifier(), std::nullopt);
        EXPECT_EQ(b->infoValue("CFBundleName"), std::nullopt);
    }
    // An Info.plist that is a link out of the world is not read.
    t.write("outside/Info.plist", binaryPlist("com.example.outside", "Out", false));
    t.write("root/Applications/Link.app/Contents/MacOS/Link", "");
    fs::create_symlink(t.dir / "outside/Info.plist", t.dir / "root/Applications/Link.app/Contents/Info.plist");
    auto link = bundles.open("/Applications/Link.app");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->identifier(), std::nullopt);

    EXPECT_EQ(bundles.open("/Applications/Missing.app"), nullptr);
    EXPECT_EQ(bundles.open("/Applications/Empty.app/Contents/MacOS/Empty"), nullptr);  // a file
}

}  // namespace
}  // namespace nh::sim
