// Application services end to end, on a copy of the demo world.
#include "e2e/helper_process.h"
#include "e2e/solid_png.h"
#include "support/base64.h"

#include <spng.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <array>
#include <memory>

namespace nh::e2e {
namespace {
namespace fs = std::filesystem;

struct Png {
    spng_ihdr header{};
    std::vector<std::uint8_t> rgba;
    std::array<int, 4> at(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * header.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::array<int, 4> centre() const { return at(header.width / 2, header.height / 2); }
};

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// The PNG file of an "app.icon" result, decoded; fails the test when it is none.
Png decodeIcon(const json::object& reply) {
    Png png;
    const json::value* result = reply.if_contains("result");
    if (!result || !result->is_string()) {
        ADD_FAILURE() << "no icon: " << json::serialize(reply);
        return png;
    }
    const auto decoded = test::fromBase64(result->get_string());
    if (!decoded) ADD_FAILURE() << "not base64: " << json::serialize(reply);
    const std::string bytes = decoded.value_or("");
    Context ctx(spng_ctx_new(0), spng_ctx_free);
    std::size_t length = 0;
    EXPECT_EQ(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(spng_get_ihdr(ctx.get(), &png.header), 0);
    EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length), 0);
    png.rgba.resize(length);
    EXPECT_EQ(spng_decode_image(ctx.get(), png.rgba.data(), length, SPNG_FMT_RGBA8, 0), 0);
    return png;
}

struct DemoWorld : TempWorld {
    DemoWorld() {
        copyFromSource("examples/world/root", "root");
        copyFromSource("examples/world/system.json", "system.json");
    }
};

json::object readSystem(const TempWorld& world) {
    std::ifstream in(world.dir() / "system.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str()).as_object();
}

json::object request(HelperProcess& helper, std::string_view type, json::object arguments) {
    arguments["id"] = 1;
    arguments["type"] = type;
    return helper.request(arguments);
}

const json::object kNoIcon{{"id", 1}, {"error", "no-icon"}};

TEST(Apps, IconsArePngsOfTheRequestedEdgeWithAlpha) {
    DemoWorld world;
    HelperProcess helper(world.dir());
    const std::pair<json::object, std::uint32_t> cases[] = {
        {{{"path", "/Applications/Wayfarer.app"}}, 64},
        {{{"bundleId", "com.example.tiles"}, {"size", 100}}, 200},
        {{{"bundleId", "com.unknown"}, {"url", "https://example.com/"}, {"size", 1000}}, 256},
        {{{"path", "/Applications/Jotter.app"}, {"size", 8}}, 32},
        {{{"path", 5}, {"bundleId", "com.example.jotter"}, {"size", "64"}}, 64},
    };
    for (const auto& [arguments, edge] : cases) {
        const Png png = decodeIcon(request(helper, "app.icon", arguments));
        EXPECT_EQ(png.header.width, edge) << arguments;
        EXPECT_EQ(png.header.height, edge);
        EXPECT_EQ(png.header.bit_depth, 8);
        EXPECT_EQ(png.header.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
        if (png.rgba.empty()) continue;
        EXPECT_EQ(png.at(0, 0)[3], 0) << "the icon's transparent margin";
        EXPECT_EQ(png.centre()[3], 255);
    }
    // The browser registered for https is Wayfarer: the same icon either way.
    EXPECT_EQ(request(helper, "app.icon", {{"url", "https://example.com/"}}),
              request(helper, "app.icon", {{"bundleId", "com.example.wayfarer"}}));

    for (const json::object& arguments : std::initializer_list<json::object>{
             {{"path", "/Applications/Wayfarer.app/"}, {"bundleId", "com.example.wayfarer"}},
             {{"path", "/Applications/Utilities"}},
             {{"url", "http://example.com/"}},
             {{"bundleId", "com.unknown"}},
             {}}) {
        EXPECT_EQ(request(helper, "app.icon", arguments), kNoIcon) << arguments;
    }
    expectCleanExit(helper);
}

TEST(Apps, SetsReadsBackAndRemovesACustomIcon) {
    DemoWorld world;
    world.write("root/Users/demo/red.png", solidPng(40, {255, 0, 0, 255}));
    world.write("root/Users/demo/notes.txt", "not an image");
    const fs::path custom = world.dir() / "root/Applications/Jotter.app/Icon\r";
    HelperProcess helper(world.dir());
    const json::object jotter{{"path", "/Applications/Jotter.app"}};
    const auto original = decodeIcon(request(helper, "app.icon", jotter)).centre();

    json::object set = jotter;
    set["image"] = "/Users/demo/red.png";
    EXPECT_EQ(request(helper, "app.setIcon", set), (json::object{{"id", 1}, {"result", true}}));
    EXPECT_TRUE(fs::exists(custom));
    Png png = decodeIcon(request(helper, "app.icon", jotter));
    EXPECT_EQ(png.at(0, 0), (std::array{255, 0, 0, 255}));
    EXPECT_EQ(png.centre(), (std::array{255, 0, 0, 255}));

    // An image that cannot be loaded changes nothing and answers false.
    for (const char* image : {"/Users/demo/missing.png", "/Users/demo/notes.txt"}) {
        set["image"] = image;
        EXPECT_EQ(request(helper, "app.setIcon", set), (json::object{{"id", 1}, {"result", false}})) << image;
    }
    EXPECT_EQ(decodeIcon(request(helper, "app.icon", jotter)).centre(), (std::array{255, 0, 0, 255}));

    // No image (absent or not a string) removes it.
    set["image"] = 5;
    EXPECT_EQ(request(helper, "app.setIcon", set), (json::object{{"id", 1}, {"result", true}}));
    EXPECT_FALSE(fs::exists(custom));
    EXPECT_EQ(decodeIcon(request(helper, "app.icon", jotter)).centre(), original);
    EXPECT_EQ(request(helper, "app.setIcon", jotter), (json::object{{"id", 1}, {"result", true}}));

    EXPECT_EQ(request(helper, "app.setIcon", {{"path", "/Applications/Nowhere.app"}}),
              (json::object{{"id", 1}, {"result", false}}));
    for (const char* path : {"/Applications/Jotter.APP", "/Applications/Jotter.app/"}) {
        EXPECT_EQ(request(helper, "app.setIcon", {{"path", path}, {"image", "/Users/demo/red.png"}}),
                  (json::object{{"id", 1}, {"error", "bad-path"}}))
            << path;
    }
    EXPECT_FALSE(fs::exists(custom));
    expectCleanExit(helper);
}

TEST(Apps, ATextHoldingANulIsNoPath) {
    DemoWorld world;
    world.write("root/Users/demo/red.png", solidPng(40, {255, 0, 0, 255}));
    HelperProcess helper(world.dir());
    // Each text passes a test on its whole ".app" suffix while a file call
    // would read it only up to the NUL: the folder /Users/demo, the bundle
    // Jotter.app, the image red.png.
    const std::string demo("/Users/demo\0.app", 16), jotter("/Applications/Jotter.app\0.app", 29);
    for (const auto& path : {demo, jotter}) {
        EXPECT_EQ(request(helper, "app.setIcon", {{"path", path}, {"image", "/Users/demo/red.png"}}),
                  (json::object{{"id", 1}, {"error", "bad-path"}}));
        EXPECT_EQ(request(helper, "app.setIcon", {{"path", path}}), (json::object{{"id", 1}, {"error", "bad-path"}}));
        EXPECT_EQ(request(helper, "app.icon", {{"path", path}}), kNoIcon);
    }
    EXPECT_EQ(request(helper, "app.setIcon",
                      {{"path", "/Applications/Jotter.app"}, {"image", std::string("/Users/demo/red.png\0.txt", 24)}}),
              (json::object{{"id", 1}, {"result", false}}));
    EXPECT_FALSE(fs::exists(world.dir() / "root/Users/demo/Icon\r"));
    EXPECT_FALSE(fs::exists(world.dir() / "root/Applications/Jotter.app/Icon\r"));
    expectCleanExit(helper);
}

TEST(Apps, WindowTitlesOfTheDemoWorld) {
    DemoWorld world;
    HelperProcess helper(world.dir());
    const json::object arguments{
        {"bundleIds", {"com.example.jotter", "com.example.wayfarer", "", "com.example.tiles", "com.example.none"}}};
    EXPECT_EQ(request(helper, "app.windowTitles", arguments),
              (json::object{{"id", 1},
                            {"result", {"Example Domain", "Release notes \xe2\x80\x94 Wayfarer", "Groceries",
                                        "Groceries", "Untitled script"}}}));
    EXPECT_EQ(request(helper, "app.windowTitles", {{"bundleIds", {"com.example.wayfarer", 1}}}),
              (json::object{{"id", 1}, {"result", json::array()}}));

    // Without the Accessibility permission: nothing, and no error.
    // (The rest of the demo's system.json stays, so the calendar permission
    // does not change and no calendar push comes in between.)
    json::object system = readSystem(world);
    system["accessibility"] = json::parse(R"({"trusted":false})");
    system["running"] = json::parse(R"([{"bundleId":"com.example.jotter","pid":433,"windows":["Groceries"]}])");
    world.writeSystem(system);
    EXPECT_EQ(request(helper, "app.windowTitles", arguments), (json::object{{"id", 1}, {"result", json::array()}}));
    expectCleanExit(helper);
}

TEST(Apps, WindowsWithTheirOwnersBoundsAndFlags) {
    TempWorld world;
    world.writeSystem(json::parse(R"({"accessibility":{"trusted":true},"running":[
        {"bundleId":"com.example.wayfarer","pid":412,"name":"Wayfarer","windows":[
            {"title":"Example Domain","bounds":{"x":0,"y":25,"width":1440,"height":875},"main":true,"focused":true},
            {"title":{"error":-25212},"bounds":{"x":-1280,"y":0.5,"width":640,"height":480},"minimized":true},
            "Downloads"]},
        {"bundleId":"com.example.wayfarer.helper","pid":413,"name":"Wayfarer Helper","activationPolicy":"prohibited",
         "windows":["Never asked"]},
        {"bundleId":null,"pid":450,"windows":[{"error":-25205}]},
        {"bundleId":"com.example.hung","pid":700,"name":"Hung","answersAfterMs":"never","windows":["Never seen"]},
        {"bundleId":"com.example.tiles","pid":471,"name":"Tiles","activationPolicy":"accessory"}]})")
                          .as_object());
    HelperProcess helper(world.dir());
    const json::value wayfarer = json::parse(R"([
        {"bundleId":"com.example.wayfarer","pid":412,"name":"Wayfarer","title":"Example Domain",
         "bounds":{"x":0,"y":25,"width":1440,"height":875},"main":true,"focused":true,"minimized":false},
        {"bundleId":"com.example.wayfarer","pid":412,"name":"Wayfarer","title":null,
         "bounds":{"x":-1280,"y":0.5,"width":640,"height":480},"main":false,"focused":false,"minimized":true},
        {"bundleId":"com.example.wayfarer","pid":412,"name":"Wayfarer","title":"Downloads","bounds":null,
         "main":false,"focused":false,"minimized":false}])");
    const json::value nameless = json::parse(R"(
        {"bundleId":null,"pid":450,"name":null,"title":null,"bounds":null,"main":false,"focused":false,"minimized":false})");
    // Every application that may have windows: the hung one costs its share
    // of the deadline and has none; the helper of Wayfarer is not asked.
    json::array all = wayfarer.as_array();
    all.push_back(nameless);
    EXPECT_EQ(request(helper, "app.windows", {}), (json::object{{"id", 1}, {"result", all}}));
    const std::pair<json::object, json::value> cases[] = {
        {{{"bundleIds", {"com.example.wayfarer", "com.example.wayfarer.helper"}}}, wayfarer},
        {{{"bundleIds", {""}}}, json::array{nameless}},
        {{{"bundleIds", json::array()}}, json::array()},
        {{{"bundleIds", {"com.example.wayfarer", 1}}}, json::array()},
        {{{"bundleIds", "com.example.wayfarer"}}, json::array()},
    };
    for (const auto& [arguments, result] : cases)
        EXPECT_EQ(request(helper, "app.windows", arguments), (json::object{{"id", 1}, {"result", result}}))
            << json::serialize(arguments);
    // The titles of the same windows, as "app.windowTitles" always gave them.
    EXPECT_EQ(request(helper, "app.windowTitles", {{"bundleIds", {"com.example.wayfarer"}}}),
              (json::object{{"id", 1}, {"result", {"Example Domain", "Downloads"}}}));

    json::object system = readSystem(world);
    system["accessibility"] = json::parse(R"({"trusted":false})");
    world.writeSystem(system);
    EXPECT_EQ(request(helper, "app.windows", {}), (json::object{{"id", 1}, {"result", json::array()}}));
    expectCleanExit(helper);
}

TEST(Apps, AHungApplicationCostsEachRequestAShortWaitAndTheOthersAnswer) {
    // Wayfarer takes 40 ms per answer; an application that never answers
    // runs beside it. Each of these requests waits for the hung one only as
    // long as its messaging timeout (a quarter of a second, not the
    // platform's six seconds), so all of them, the microphone's push that
    // comes meanwhile and the hello after them arrive well within the reads'
    // five seconds.
    DemoWorld world;
    json::object system = readSystem(world);
    system["running"] = json::parse(R"([
        {"bundleId":"com.example.hung","pid":700,"answersAfterMs":"never","windows":["Never seen"]},
        {"bundleId":"com.example.wayfarer","pid":412,"answersAfterMs":40,"windows":["Example Domain"]},
        {"bundleId":"com.example.late","pid":701,"answersAfterMs":400,"windows":["Too late"]}])");
    world.writeSystem(system);
    HelperProcess helper(world.dir());
    helper.send({{"id", "mic"}, {"type", "mic.watch"}, {"on", true}});
    EXPECT_EQ(helper.readMessage().at("push"), "mic.changed");
    EXPECT_EQ(helper.readMessage().at("id"), "mic");

    const json::array ids{"com.example.hung", "com.example.wayfarer", "com.example.late"};
    constexpr int kRequests = 4;
    for (int i = 0; i < kRequests; ++i) helper.send({{"id", i}, {"type", "app.windowTitles"}, {"bundleIds", ids}});
    helper.send({{"id", "hello"}, {"type", "hello"}});
    // Meanwhile nobody records any more: the watcher's next tick tells. (In
    // one step, as the helper may read the file at any moment.)
    system["audio"].as_object()["processes"] = json::array();
    world.write("system.json.new", json::serialize(system));
    fs::rename(world.dir() / "system.json.new", world.dir() / "system.json");

    // The replies in order, the push anywhere among them.
    std::vector<json::value> ids_seen;
    bool pushed = false;
    while (ids_seen.size() < kRequests + 1 || !pushed) {
        const json::object message = helper.readMessage();
        if (message.empty()) break;  // nothing within five seconds: failed above
        if (message.contains("push")) {
            EXPECT_EQ(message, (json::object{{"push", "mic.changed"}, {"processes", json::array()}}));
            pushed = true;
        } else if (message.at("id") == "hello") {
            ids_seen.push_back(message.at("id"));
        } else {
            EXPECT_EQ(message.at("result"), (json::array{"Example Domain"})) << json::serialize(message);
            ids_seen.push_back(message.at("id"));
        }
    }
    EXPECT_TRUE(pushed);
    EXPECT_EQ(ids_seen, (std::vector<json::value>{0, 1, 2, 3, "hello"}));
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
