// The simulated workspace: applications, URL handlers, icons, custom icons,
// running applications; and the simulated Accessibility API.
#include "apps/window_titles.h"
#include "platform/sim/apps/accessibility.h"
#include "platform/sim/apps/url_scheme.h"
#include "platform/sim/apps/workspace.h"
#include "platform/sim/images/image.h"
#include "platform/sim/images/image_file.h"
#include "platform/sim/images/png.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nh::sim {
namespace {
namespace fs = std::filesystem;

std::string solidPng(int edge, std::uint8_t red) {
    Pixels p{edge, edge, {}};
    for (int i = 0; i < edge * edge; ++i) p.rgba.insert(p.rgba.end(), {red, 0, 0, 255});
    return encodePng(p).value();
}

std::string icnsWith(const std::string& png) { return test::icnsFile({{"ic07", png}}); }

// The largest picture of an icon: its size and the red of its first pixel.
std::pair<int, int> look(const std::unique_ptr<Image>& icon) {
    const auto* image = dynamic_cast<const SimImage*>(icon.get());
    const Pixels* p = image ? image->largest() : nullptr;
    return p ? std::pair{p->width, int{p->rgba[0]}} : std::pair{0, 0};
}

struct SimWorkspaceTest : ::testing::Test {
    test::TempDir t;
    World world{t.dir};
    SimWorkspace workspace{world};

    void bundle(const std::string& path, std::string_view identifier, std::string_view iconFile = "") {
        t.write("root" + path + "/Contents/Info.plist", test::infoPlistXml(identifier, iconFile));
    }
};

TEST_F(SimWorkspaceTest, FindsApplicationsInByteOrderOfPath) {
    bundle("/Applications/a.app", "com.same");
    bundle("/Applications/B.app", "com.same");
    bundle("/Applications/Tool.app", "com.space");
    bundle("/Applications/Tool b.app", "com.space");
    bundle("/Applications/Utilities/Deep/Nested.app", "com.nested");
    bundle("/Applications/Host.app/Contents/Helpers/Helper.app", "com.helper");
    bundle("/Applications/NotABundle", "com.folder");
    bundle("/Elsewhere/Other.app", "com.elsewhere");
    t.write("root/Applications/Empty.app/Contents/MacOS/Empty", "");
    bundle("/Outside/Linked.app", "com.linked");
    fs::create_directory_symlink(t.dir / "root/Outside/Linked.app", t.dir / "root/Applications/Linked.app");

    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.same", "/Applications/B.app"},
        {"com.space", "/Applications/Tool b.app"},
        {"com.nested", "/Applications/Utilities/Deep/Nested.app"},
        {"com.helper", "/Applications/Host.app/Contents/Helpers/Helper.app"},
        {"com.folder", std::nullopt},
        {"com.elsewhere", std::nullopt},
        {"com.linked", std::nullopt},
        {"COM.SAME", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, path] : cases) EXPECT_EQ(workspace.applicationPath(id), path) << id;
    EXPECT_EQ(SimWorkspace(World(std::nullopt)).applicationPath("com.same"), std::nullopt);
}

TEST_F(SimWorkspaceTest, OpensUrlsWithTheRegisteredApplication) {
    bundle("/Applications/Browser.app", "com.browser");
    t.write("system.json", R"({"urlHandlers":{"https":"com.browser","mailto":"com.missing"}})");
    EXPECT_EQ(workspace.applicationPathToOpen("https://example.com/a?b#c"), "/Applications/Browser.app");
    EXPECT_EQ(workspace.applicationPathToOpen("HTTPS://example.com/"), "/Applications/Browser.app");
    for (const char* url : {"mailto:me@example.com", "http://example.com/", "example.com", "https://a b/"})
        EXPECT_EQ(workspace.applicationPathToOpen(url), std::nullopt) << url;
    t.write("system.json", R"({"urlHandlers":["https","com.browser"]})");
    EXPECT_EQ(workspace.applicationPathToOpen("https://example.com/"), std::nullopt);
}

TEST(SimUrlScheme, StrictBeforeMacOs14AndEncodingInvalidCharactersFrom14) {
    using enum UrlParsing;
    const struct {
        const char* text;
        std::optional<std::string> strict, encoding;
    } cases[] = {
        {"https://example.com/a?b#c", "https", "https"},
        {"HTTPS://example.com/", "HTTPS", "HTTPS"},  // as written
        {"https:", "https", "https"},
        {"mailto:me@example.com", "mailto", "mailto"},
        {"https://example.com:8080/", "https", "https"},
        {"https://[::1]:8080/", "https", "https"},
        {"https://example.com/%41", "https", "https"},
        // Characters a URI may not hold: refused, or encoded from 14 on.
        {"https://example.com/?q=a|b", std::nullopt, "https"},
        {"https://example.com/{id}", std::nullopt, "https"},
        {"https://example.com/a b", std::nullopt, "https"},
        {"https://example.com/caf\xc3\xa9", std::nullopt, "https"},
        {"https://b\xc3\xbc" "cher.example/", std::nullopt, "https"},  // an international host
        {"https://example.com/100%", std::nullopt, "https"},
        {"https://example.com/%zz", std::nullopt, "https"},
        {"https://example.com/#a#b", std::nullopt, "https"},
        {"https://example.com/[1]", std::nullopt, "https"},
        {"https://us er@example.com/", std::nullopt, "https"},
        {"https://example.com/\n", std::nullopt, "https"},
        {"https:a b", std::nullopt, "https"},
        // What no encoding repairs: a scheme, a host or a port that is not valid.
        {"https://exa mple.com/", std::nullopt, std::nullopt},
        {"https://exa|mple.com/", std::nullopt, std::nullopt},
        {"https://example.com:80a/", std::nullopt, std::nullopt},
        {"https://[::1/", std::nullopt, std::nullopt},
        {"ht tps://example.com/", std::nullopt, std::nullopt},
        {"1https://example.com/", std::nullopt, std::nullopt},
        {" https://example.com/", std::nullopt, std::nullopt},
        {"https\n://example.com/", std::nullopt, std::nullopt},
        // No scheme at all.
        {"example.com", std::nullopt, std::nullopt},
        {"//example.com/", std::nullopt, std::nullopt},
        {"://example.com", std::nullopt, std::nullopt},
        {"/a:b", std::nullopt, std::nullopt},
        {"a b/c:d", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlScheme(c.text, strict), c.strict) << c.text;
        EXPECT_EQ(urlScheme(c.text, encodingInvalidCharacters), c.encoding) << c.text;
    }
}

// Paths of many segments parse as a path of one would: liburiparser builds a
// node for each segment, so only the path's characters are checked segment
// by segment, and what parsing costs stays a small multiple of the text.
TEST(SimUrlScheme, PathsOfManySegmentsParseAsTheyStand) {
    using enum UrlParsing;
    std::string many;
    for (int i = 0; i < (1 << 20); ++i) many += "/a";
    const struct {
        std::string text;
        std::optional<std::string> strict, encoding;
    } cases[] = {
        {"https://example.com" + many, "https", "https"},
        {"https://example.com" + many + "?q" + many + "#f" + many, "https", "https"},
        {"https:" + many, "https", "https"},  // an absolute path, no authority
        {"https:a" + many, "https", "https"},   // a rootless path
        {"https://example.com//a//b/", "https", "https"},
        {"https://example.com/%4/1", std::nullopt, "https"},  // no octet made across a "/"
        {"https://example.com/%/41", std::nullopt, "https"},
        {"https://example.com/a/%zz" + many, std::nullopt, "https"},
        {"https://example.com" + many + "/a b", std::nullopt, "https"},
        {"https://[::1/]" + many, std::nullopt, std::nullopt},
        {"a/b:c" + many, std::nullopt, std::nullopt},  // no scheme
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlScheme(c.text, strict), c.strict) << c.text.substr(0, 40);
        EXPECT_EQ(urlScheme(c.text, encodingInvalidCharacters), c.encoding) << c.text.substr(0, 40);
    }
}

TEST_F(SimWorkspaceTest, ParsesUrlsAsTheWorldsMacOsVersionDoes) {
    bundle("/Applications/Browser.app", "com.browser");
    const char* url = "https://example.com/?q=a|b";
    for (const auto& [version, scheme] : {std::pair{"13.6", std::optional<std::string>()},
                                          std::pair{"14.0", std::optional<std::string>("https")}}) {
        t.write("system.json", std::string(R"({"urlHandlers":{"https":"com.browser"},"macOS":")") + version + "\"}");
        SimWorkspace fresh{world};
        EXPECT_EQ(fresh.urlScheme(url), scheme) << version;
        EXPECT_EQ(fresh.applicationPathToOpen(url).has_value(), scheme.has_value()) << version;
    }
}

TEST_F(SimWorkspaceTest, IconIsCustomThenBundleFileThenGeneric) {
    bundle("/Applications/Icns.app", "com.icns", "Icns");  // no extension: Icns.icns
    t.write("root/Applications/Icns.app/Contents/Resources/Icns.icns", icnsWith(solidPng(128, 10)));
    bundle("/Applications/Png.app", "com.png", "picture.png");
    t.write("root/Applications/Png.app/Contents/Resources/picture.png", solidPng(64, 20));
    bundle("/Applications/Escape.app", "com.escape", "../../Escape.icns");
    t.write("root/Applications/Escape.app/Escape.icns", icnsWith(solidPng(128, 30)));
    bundle("/Applications/Broken.app", "com.broken", "Broken.icns");
    t.write("root/Applications/Broken.app/Contents/Resources/Broken.icns", "icns....");
    // A member whose header is sound and whose pixel data is cut off.
    bundle("/Applications/Cut.app", "com.cut", "Cut.icns");
    const std::string cut = solidPng(128, 60);
    t.write("root/Applications/Cut.app/Contents/Resources/Cut.icns", icnsWith(cut.substr(0, cut.size() / 2)));
    bundle("/Applications/Plain.app", "com.plain");
    t.write("root/Applications/Readme.txt", "text");
    t.write("secret.png", solidPng(8, 40));

    const std::pair<int, int> generic{256, look(workspace.icon("/Missing.app")).second};
    EXPECT_EQ(generic.first, 256);
    const std::pair<const char*, std::pair<int, int>> cases[] = {
        {"/Applications/Icns.app", {128, 10}},    {"/Applications/Png.app", {64, 20}},
        {"/Applications/Escape.app", generic},    {"/Applications/Broken.app", generic},
        {"/Applications/Cut.app", generic},
        {"/Applications/Plain.app", generic},     {"/Applications/Readme.txt", generic},
        {"/Applications/Missing.app", generic},   {"relative.app", generic},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(look(workspace.icon(path)), expected) << path;

    // A custom icon comes first; one that is a link leading out of the world
    // is not read.
    t.write("root/Applications/Png.app/Icon\r", solidPng(32, 50));
    EXPECT_EQ(look(workspace.icon("/Applications/Png.app")), (std::pair{32, 50}));
    fs::create_symlink(t.dir / "secret.png", t.dir / "root/Applications/Icns.app/Icon\r");
    EXPECT_EQ(look(workspace.icon("/Applications/Icns.app")), (std::pair{128, 10}));
}

TEST_F(SimWorkspaceTest, SetsAndRemovesCustomIcons) {
    bundle("/Applications/App.app", "com.app");
    t.write("root/Applications/File.app", "a file");
    t.write("outside/Out.app/Contents/Info.plist", test::infoPlistXml("com.out"));
    t.write("outside/secret", "keep");
    fs::create_directory_symlink(t.dir / "outside/Out.app", t.dir / "root/Applications/Out.app");
    const auto red = imageFromBytes(solidPng(48, 200));
    const fs::path custom = t.dir / "root/Applications/App.app/Icon\r";

    EXPECT_TRUE(workspace.setIcon(red.get(), "/Applications/App.app"));
    const auto stored = readImageFile(custom);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->largest()->width, 48);
    EXPECT_EQ(look(workspace.icon("/Applications/App.app")), (std::pair{48, 200}));
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir / "root/Applications/App.app"), fs::directory_iterator()), 2)
        << "a temporary file was left behind";

    EXPECT_TRUE(workspace.setIcon(nullptr, "/Applications/App.app"));
    EXPECT_FALSE(fs::exists(custom));
    EXPECT_TRUE(workspace.setIcon(nullptr, "/Applications/App.app"));  // nothing to remove

    // A link at "Icon\r" is replaced, and links at other names in the folder
    // (the name the temporary file once had, a dangling one) are left alone:
    // none is written through.
    fs::create_symlink(t.dir / "outside/secret", custom);
    fs::create_symlink(t.dir / "outside/secret", t.dir / "root/Applications/App.app/.Icon-new");
    fs::create_symlink(t.dir / "outside/created", t.dir / "root/Applications/App.app/.new-");
    EXPECT_TRUE(workspace.setIcon(red.get(), "/Applications/App.app"));
    EXPECT_FALSE(fs::is_symlink(custom));
    EXPECT_EQ(look(workspace.icon("/Applications/App.app")), (std::pair{48, 200}));
    EXPECT_TRUE(fs::is_symlink(t.dir / "root/Applications/App.app/.Icon-new"));
    EXPECT_FALSE(fs::exists(t.dir / "outside/created"));
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir / "root/Applications/App.app"), fs::directory_iterator()), 4)
        << "a temporary file was left behind";
    EXPECT_TRUE(workspace.setIcon(nullptr, "/Applications/App.app"));
    EXPECT_TRUE(fs::is_symlink(t.dir / "root/Applications/App.app/.Icon-new"));

    for (const char* path : {"/Applications/Missing.app", "/Applications/File.app", "/Applications/Out.app"}) {
        EXPECT_FALSE(workspace.setIcon(red.get(), path)) << path;
        EXPECT_FALSE(workspace.setIcon(nullptr, path)) << path;
    }
    EXPECT_FALSE(fs::exists(t.dir / "outside/Out.app/Icon\r"));
    std::ifstream secret(t.dir / "outside/secret");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "keep");
}

TEST_F(SimWorkspaceTest, ListsRunningApplicationsAndFiles) {
    t.write("system.json", R"({"running":[{"bundleId":"com.a","pid":11},{"bundleId":null,"pid":12},{"pid":13},
        {"bundleId":5,"pid":14},"junk",{"bundleId":"com.nopid"},{"bundleId":"com.text","pid":"15"},
        {"bundleId":"com.fraction","pid":16.5},{"bundleId":"com.big","pid":99999999999}]})");
    EXPECT_EQ(workspace.runningApplications(), (std::vector<RunningApplication>{
                                                   {"com.a", 11}, {std::nullopt, 12}, {std::nullopt, 13},
                                                   {std::nullopt, 14}}));
    t.write("system.json", R"({"running":{"bundleId":"com.a","pid":11}})");
    EXPECT_TRUE(workspace.runningApplications().empty());

    t.write("root/Applications/A.app/Contents/MacOS/A", "");
    fs::create_symlink(t.dir / "root/nowhere", t.dir / "root/Applications/Dangling.app");
    EXPECT_TRUE(workspace.fileExists("/Applications/A.app"));
    EXPECT_TRUE(workspace.fileExists("/Applications/A.app/Contents/MacOS/A"));
    EXPECT_FALSE(workspace.fileExists("/Applications/B.app"));
    EXPECT_FALSE(workspace.fileExists("/Applications/Dangling.app"));
}

TEST(SimAccessibility, ReadsTrustAndWindowsFromTheWorld) {
    test::TempDir t;
    const World world(t.dir);
    SimAccessibility ax(world);
    for (const char* system : {R"({})", R"({"accessibility":true})", R"({"accessibility":{"trusted":"yes"}})",
                               R"({"accessibility":{"trusted":false}})"}) {
        t.write("system.json", system);
        EXPECT_FALSE(ax.trusted()) << system;
    }
    t.write("system.json", R"({"accessibility":{"trusted":true},"running":[
        {"bundleId":"com.a","pid":1,"windows":["One","",{"error":-25204},7,null,{"error":0},{"error":"x"}]},
        {"bundleId":"com.b","pid":2,"windows":{"error":-25211}},
        {"bundleId":"com.c","pid":3,"windows":"One"},
        {"bundleId":"com.d","pid":4}]})");
    EXPECT_TRUE(ax.trusted());

    using Kind = AxValue::Kind;
    const auto app = ax.applicationElement(1);
    AxAttribute windows = ax.attribute(*app, "AXWindows");
    ASSERT_EQ(windows.error, 0);
    ASSERT_EQ(windows.value.kind, Kind::elements);
    ASSERT_EQ(windows.value.elements.size(), 7u);
    const std::tuple<std::int32_t, Kind, std::string> titles[] = {
        {0, Kind::text, "One"}, {0, Kind::text, ""},   {-25204, Kind::none, ""}, {0, Kind::other, ""},
        {0, Kind::other, ""},   {0, Kind::none, ""},   {0, Kind::other, ""},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        const AxAttribute title = ax.attribute(*windows.value.elements[i], "AXTitle");
        EXPECT_EQ(std::tie(title.error, title.value.kind, title.value.text), titles[i]) << i;
    }
    EXPECT_EQ(ax.attribute(*windows.value.elements[0], "AXWindows").error, -25205);
    EXPECT_EQ(ax.attribute(*app, "AXTitle").error, -25205);

    EXPECT_EQ(ax.attribute(*ax.applicationElement(2), "AXWindows").error, -25211);
    EXPECT_EQ(ax.attribute(*ax.applicationElement(3), "AXWindows").value.kind, Kind::other);
    const AxAttribute none = ax.attribute(*ax.applicationElement(4), "AXWindows");
    EXPECT_EQ(none.value.kind, Kind::elements);
    EXPECT_TRUE(none.value.elements.empty());
    EXPECT_EQ(ax.attribute(*ax.applicationElement(99), "AXWindows").error, -25204);
}

// A window entry of the object form answers every attribute of a window;
// the other forms keep their meaning, with no bounds and every flag false.
TEST(SimAccessibility, WindowObjectsAnswerTheirBoundsAndFlags) {
    test::TempDir t;
    const World world(t.dir);
    SimAccessibility ax(world);
    t.write("system.json", R"({"accessibility":{"trusted":true},"running":[{"bundleId":"com.a","pid":1,"windows":[
        {"title":"Inbox","bounds":{"x":0,"y":25,"width":1440,"height":875},"main":true,"focused":true,"minimized":false},
        {"title":{"error":-25212},"bounds":{"x":-1.5,"y":0,"width":2,"height":3.25},"minimized":true},
        {"title":7,"bounds":{"x":0,"y":0,"width":10},"main":"yes"},
        {"title":"Odd","bounds":[0,0,10,10],"focused":null},
        "Plain",
        {"error":-25205},
        {"bounds":{"x":0,"y":0,"width":10,"height":10},"main":true}
    ]}]})");
    using Kind = AxValue::Kind;
    const auto app = ax.applicationElement(1);
    AxAttribute windows = ax.attribute(*app, "AXWindows");
    ASSERT_EQ(windows.value.elements.size(), 7u);
    // What each window answers: "<title>|<position>|<size>|<main><focused><minimized>", each
    // attribute as "e<error>", "-" (another kind), a text, a point or size "x,y", or a flag 0 or 1.
    auto answer = [&](const AxElement& window, std::string_view name) -> std::string {
        const AxAttribute a = ax.attribute(window, name);
        if (a.error != 0) return "e" + std::to_string(a.error);
        switch (a.value.kind) {
        case Kind::text:
            return a.value.text;
        case Kind::boolean:
            return a.value.boolean ? "1" : "0";
        case Kind::point:
        case Kind::size: {
            std::ostringstream out;
            out << a.value.pair[0] << "," << a.value.pair[1];
            return out.str();
        }
        default:
            return "-";
        }
    };
    const char* expected[] = {
        "Inbox|0,25|1440,875|110",
        "e-25212|-1.5,0|2,3.25|001",
        "-|e-25205|e-25205|-00",
        "Odd|e-25205|e-25205|0-0",
        "Plain|e-25205|e-25205|000",
        "e-25205|e-25205|e-25205|000",
        "-|e-25205|e-25205|000",  // an object without "title" is a title that is no text
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const AxElement& w = *windows.value.elements[i];
        EXPECT_EQ(answer(w, "AXTitle") + "|" + answer(w, "AXPosition") + "|" + answer(w, "AXSize") + "|" +
                      answer(w, "AXMain") + answer(w, "AXFocused") + answer(w, "AXMinimized"),
                  expected[i])
            << i;
    }
    EXPECT_EQ(ax.attribute(*windows.value.elements[0], "AXRole").error, -25205);
}

TEST(SimWorkspace, RunningApplicationsHaveTheirNamesAndPolicies) {
    test::TempDir t;
    const World world(t.dir);
    SimWorkspace workspace(world);
    t.write("system.json", R"({"running":[
        {"bundleId":"com.a","pid":1,"name":"Alpha","activationPolicy":"accessory"},
        {"bundleId":"com.b","pid":2,"name":7,"activationPolicy":"prohibited"},
        {"bundleId":"com.c","pid":3,"name":null,"activationPolicy":"Prohibited"},
        {"bundleId":"com.d","pid":4,"name":"","activationPolicy":2}]})");
    using P = ActivationPolicy;
    EXPECT_EQ(workspace.runningApplications(),
              (std::vector<RunningApplication>{{"com.a", 1, "Alpha", P::accessory},
                                               {"com.b", 2, std::nullopt, P::prohibited},
                                               {"com.c", 3, std::nullopt, P::regular},
                                               {"com.d", 4, "", P::regular}}));
}

// The simulated Mac's slow and hung applications under one request's
// deadline: what used to cost one answer's timeout per window (40 windows at
// 240 ms: ten seconds) or per hung application now costs at most the
// deadline. The bound checked is four times the deadline, which a loaded
// machine keeps; the titles show which applications were asked in time.
TEST(SimAccessibility, WindowTitlesOfSlowAndHungApplicationsStayWithinTheDeadline) {
    test::TempDir t;
    const World world(t.dir);
    SimWorkspace workspace(world);
    SimAccessibility ax(world);
    std::string slowWindows;
    for (int i = 0; i < 40; ++i) slowWindows += std::string(i ? "," : "") + "\"Slow " + std::to_string(i) + "\"";
    struct Case {
        const char* name;
        std::string running;
        const char* titles;
    };
    const Case cases[] = {
        {"slow and live, 40 windows",
         R"({"bundleId":"com.slow","pid":1,"answersAfterMs":240,"windows":[)" + slowWindows + "]}", "[]"},
        {"hung, then live",
         R"({"bundleId":"com.hung","pid":1,"answersAfterMs":"never","windows":["Never"]},
            {"bundleId":"com.live","pid":2,"answersAfterMs":5,"windows":["Live"]})",
         R"(["Live"])"},
        {"two hung use the deadline, the live one after them is skipped",
         R"({"bundleId":"com.hung","pid":1,"answersAfterMs":"never","windows":["Never"]},
            {"bundleId":"com.hung","pid":2,"answersAfterMs":"never","windows":["Never"]},
            {"bundleId":"com.live","pid":3,"windows":["Live"]})",
         "[]"},
    };
    for (const Case& c : cases) {
        t.write("system.json", R"({"accessibility":{"trusted":true},"running":[)" + c.running + "]}");
        const auto start = std::chrono::steady_clock::now();
        const auto titles = apps::windowTitles(workspace, ax, {"com.slow", "com.hung", "com.live"});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(json::value_from(titles), json::parse(c.titles)) << c.name;
        EXPECT_LT(took, 4 * apps::kWindowTitlesDeadline) << c.name;
    }
}

}  // namespace
}  // namespace nh::sim
