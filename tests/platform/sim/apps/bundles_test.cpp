// Bundles and their property lists: Info.plists read as XML or binary, lists
// that would make libplist overflow its stack, loop, expand beyond memory or
// abort refused or read around, and the Info.plist the macOS build embeds in
// the helper, as this build wrote it.
#include "platform/sim/apps/bundles.h"
#include "platform/sim/apps/info_plist.h"
#include "platform/sim/world/world.h"
#include "support/temp_dir.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nh::sim {
namespace {
namespace fs = std::filesystem;

std::string bigEndian(std::uint64_t n, int size) {
    std::string out;
    for (int i = size - 1; i >= 0; --i) out += static_cast<char>(n >> (8 * i) & 0xff);
    return out;
}

// Objects of a binary property list, with references of four bytes.
std::string ref(std::uint64_t object) { return bigEndian(object, 4); }
std::string ascii(std::string_view text) {
    const std::string length = text.size() < 15 ? std::string(1, static_cast<char>(0x50 | text.size()))
                                                : "\x5f\x10" + std::string(1, static_cast<char>(text.size()));
    return length + std::string(text);
}
std::string dict1(std::uint64_t key, std::uint64_t value) { return "\xd1" + ref(key) + ref(value); }
std::string dict2(std::uint64_t key1, std::uint64_t key2, std::uint64_t value1, std::uint64_t value2) {
    return "\xd2" + ref(key1) + ref(key2) + ref(value1) + ref(value2);
}
std::string array(std::initializer_list<std::uint64_t> refs) {
    std::string out(1, static_cast<char>(0xa0 | refs.size()));
    for (auto r : refs) out += ref(r);
    return out;
}

// A binary property list of `objects`, the first at the top.
std::string binaryList(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const std::uint64_t table = out.size();
    for (auto offset : offsets) out += bigEndian(offset, 4);
    return out + std::string(6, '\0') + "\x04\x04" + bigEndian(objects.size(), 8) + bigEndian(0, 8) +
           bigEndian(table, 8);
}

// {"CFBundleIdentifier": "com.example.x", "Nested": <object 3>, ...more}
std::vector<std::string> withNested(std::vector<std::string> more) {
    std::vector<std::string> objects{dict2(1, 2, 4, 3), ascii("CFBundleIdentifier"), ascii("Nested"),
                                     {}, ascii("com.example.x")};
    objects[3] = more.front();
    objects.insert(objects.end(), more.begin() + 1, more.end());
    return objects;
}

// Arrays inside arrays, `depth` deep, from object 3 on (objects 5 and later
// are the deeper ones).
std::vector<std::string> chain(std::size_t depth) {
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < depth; ++i) objects.push_back(array({5 + i}));
    objects.push_back("\x09");  // true
    return objects;
}

std::string xmlNested(std::size_t depth) {
    std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>)"
                      "<key>CFBundleIdentifier</key><string>com.example.x</string><key>Nested</key>";
    for (std::size_t i = 0; i < depth; ++i) xml += "<array><!-- <array> --><array/>";
    xml += "<true/>";
    for (std::size_t i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</dict></plist>";
}

// An ASCII string object of any length.
std::string longAscii(std::size_t size, char c) {
    return "\x5f\x13" + bigEndian(size, 8) + std::string(size, c);
}

// {"CFBundleIdentifier": "com.example.x", "Nested": [<one string> × count]}.
std::string sharedString(std::size_t stringBytes, std::size_t count) {
    std::string refs(1, '\xaf');
    refs += "\x13" + bigEndian(count, 8);
    for (std::size_t i = 0; i < count; ++i) refs += ref(5);
    return binaryList(withNested({refs, longAscii(stringBytes, 'x')}));
}

// An XML list whose name is a run of `entities` "&amp;".
std::string xmlEntities(std::size_t entities) {
    std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>)"
                      "<key>CFBundleIdentifier</key><string>com.example.x</string><key>CFBundleName</key><string>";
    for (std::size_t i = 0; i < entities; ++i) xml += "&amp;";
    return xml + "</string></dict></plist>";
}

TEST(InfoPlistShape, SoundListsReadDeepOrSharedOnesAreRefused) {
    // Accepted: nested as deep as any real list and more, a string shared by two keys.
    for (const std::string& sound :
         {xmlNested(200), binaryList(withNested(chain(200))),
          binaryList({dict2(1, 2, 3, 3), ascii("CFBundleIdentifier"), ascii("CFBundleName"), ascii("com.example.x")})}) {
        const auto plist = InfoPlist::parse(sound);
        ASSERT_TRUE(plist);
        EXPECT_EQ(plist->text("CFBundleIdentifier"), "com.example.x");
    }

    // Shared strings and entities that cost little.
    for (const std::string& cheap : {sharedString(1 << 20, 8), sharedString(64, 1000), xmlEntities(1000)})
        EXPECT_TRUE(InfoPlist::parse(cheap));
    EXPECT_EQ(InfoPlist::parse(xmlEntities(3))->text("CFBundleName"), "&&&");

    // A UTF-16 string "J", NUL, "t", on which libplist's copying getter fails
    // an assertion and aborts: read whole.
    const auto nul = InfoPlist::parse(
        binaryList({dict1(1, 2), ascii("CFBundleName"), std::string("\x63\x00J\x00\x00\x00t", 7)}));
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->text("CFBundleName"), std::string("J\0t", 3));

    // `levels` arrays each holding the next one twice: 2^(levels + 1) - 1
    // nodes once copied out, and the four of the dictionary around them.
    const auto lattice = [](std::uint64_t levels) {
        std::vector<std::string> objects;
        for (std::uint64_t i = 0; i < levels; ++i) objects.push_back(array({5 + i, 5 + i}));
        objects.push_back("\x09");
        return binaryList(withNested(objects));
    };
    // 32,771 nodes are read; 65,539, past the 2^16 bound, are not.
    ASSERT_TRUE(InfoPlist::parse(lattice(14)));
    EXPECT_EQ(InfoPlist::parse(lattice(14))->text("CFBundleIdentifier"), "com.example.x");

    const std::pair<const char*, std::string> refused[] = {
        {"XML nested 300,000 deep", xmlNested(300000)},
        {"binary nested 300,000 deep", binaryList(withNested(chain(300000)))},
        {"binary lattice of 65,539 nodes", lattice(15)},
        {"binary lattice of 2^41 nodes", lattice(40)},
        {"a dictionary inside itself", binaryList(withNested({dict1(1, 0)}))},
        {"a reference past the objects", binaryList(withNested({array({99})}))},
        {"an array longer than the file", binaryList(withNested({"\xaf\x13" + bigEndian(std::uint64_t{1} << 40, 8)}))},
        {"a list cut short", binaryList(withNested({array({})})).substr(0, 60)},
        // A megabyte string referred to 100 times: 100 MB once copied out.
        {"a shared string", sharedString(1 << 20, 100)},
        {"a string longer than the file", binaryList(withNested({"\x5f\x13" + bigEndian(std::uint64_t{1} << 40, 8)}))},
        // 2^16 entities in a run of 320 KiB: each moves the rest of the run.
        {"a run of entities", xmlEntities(1 << 16)},
    };
    for (const auto& [what, bytes] : refused) EXPECT_EQ(InfoPlist::parse(bytes), std::nullopt) << what;
}

// An XML list of `keys` keys, each with a string: 2 × `keys` + 2 elements.
std::string xmlKeys(std::size_t keys) {
    std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>)"
                      "<key>CFBundleIdentifier</key><string>com.example.x</string>";
    for (std::size_t i = 1; i < keys; ++i) xml += "<key>k" + std::to_string(i) + "</key><string>v</string>";
    return xml + "</dict></plist>";
}

TEST(InfoPlistShape, XmlListsOfMoreThan2To16ElementsAreRefused) {
    // libplist took 7 seconds to read 350,000 keys (7 MiB); the bound is
    // checked on the text, before libplist reads it.
    const std::pair<std::size_t, bool> cases[] = {{1000, true}, {32767, true}, {32768, false}, {350000, false}};
    for (const auto& [keys, read] : cases) {
        const auto plist = InfoPlist::parse(xmlKeys(keys));
        EXPECT_EQ(plist.has_value(), read) << keys << " keys";
        if (plist) {
            EXPECT_EQ(plist->text("CFBundleIdentifier"), "com.example.x") << keys << " keys";
        }
    }
}

TEST(HelperInfoPlist, HoldsTheHelpersIdentityAndUsageDescriptions) {
    const auto plist = InfoPlist::read(NATIVE_HELPER_INFO_PLIST);
    ASSERT_TRUE(plist) << NATIVE_HELPER_INFO_PLIST;
    const auto identifier = plist->text("CFBundleIdentifier");
    ASSERT_TRUE(identifier);
    EXPECT_NE(identifier->find('.'), std::string::npos) << *identifier;
    EXPECT_EQ(plist->text("CFBundleName"), "native-helper");
    EXPECT_EQ(plist->text("CFBundleInfoDictionaryVersion"), "6.0");
    EXPECT_EQ(plist->text("LSMinimumSystemVersion"), "12.0");
    const auto version = plist->text("CFBundleVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(plist->text("CFBundleShortVersionString"), version);
    // A boolean: present and not a string.
    ASSERT_TRUE(plist->value("LSBackgroundOnly"));
    EXPECT_FALSE(plist->value("LSBackgroundOnly")->isString);
    // The prompt's text from macOS 14 on, and before.
    for (const char* key : {"NSCalendarsFullAccessUsageDescription", "NSCalendarsUsageDescription",
                            "NSRemindersFullAccessUsageDescription", "NSRemindersUsageDescription"}) {
        const auto text = plist->text(key);
        ASSERT_TRUE(text) << key;
        EXPECT_FALSE(text->empty()) << key;
    }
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
