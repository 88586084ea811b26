// End-to-end tests that need no permission, written against what every
// backend answers. Here they run on a simulated Mac that each test sets up
// like a real one; on macOS (.github/workflows/macos.yml) the same tests run
// against the real platform, which ignores the world directory, and what they
// expect of the machine itself comes from machine.h.
#include "e2e/helper_process.h"
#include "platform_e2e/machine.h"
#include "support/base64.h"

#include <spng.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace nh::e2e {
namespace {

// Applications that every Mac from 12.0 on has where these tests look, and
// their simulated stand-ins.
constexpr const char* kCalculator = "/System/Applications/Calculator.app";
constexpr const char* kSafariId = "com.apple.Safari";
constexpr const char* kFinderId = "com.apple.finder";

std::string infoPlist(std::string_view bundleId) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           std::string(bundleId) + "</string></dict></plist>\n";
}

// A simulated Mac with the system version `macOS` and the applications above;
// Finder runs with one window; neither the calendar permission (the user has
// not decided, unless `calendar` says otherwise) nor the Accessibility
// permission is given.
void likeAMac(const TempWorld& world, std::string_view macOS, std::string_view calendar = "notDetermined") {
    world.write("root/System/Applications/Calculator.app/Contents/Info.plist", infoPlist("com.apple.calculator"));
    world.write("root/Applications/Safari.app/Contents/Info.plist", infoPlist(kSafariId));
    world.writeSystem({{"macOS", macOS},
                       {"calendar", {{"authorization", calendar}}},
                       {"urlHandlers", {{"https", kSafariId}}},
                       {"running", {{{"bundleId", kFinderId}, {"pid", 300}, {"windows", {"Desktop"}}}}}});
}

// The reply to request `id`, skipping the pushes that may come before it.
json::object replyTo(HelperProcess& helper, std::int64_t id) {
    for (;;) {
        json::object message = helper.readMessage();
        if (message.contains("push")) continue;
        EXPECT_EQ(message.at("id"), id) << json::serialize(message);
        return message;
    }
}

// The PNG file of an "app.icon" result, decoded whole.
struct Icon {
    spng_ihdr header{};
    std::vector<unsigned char> rgba;
    // Tagged as sRGB: an sRGB chunk, or an ICC profile (iCCP) that is sRGB's.
    bool srgb = false;

    // The alpha of each corner pixel.
    std::vector<int> cornerAlphas() const {
        std::vector<int> alphas;
        if (rgba.size() < std::size_t{header.width} * header.height * 4) return alphas;
        for (std::uint32_t y : {0u, header.height - 1})
            for (std::uint32_t x : {0u, header.width - 1}) alphas.push_back(rgba[(std::size_t{y} * header.width + x) * 4 + 3]);
        return alphas;
    }
    // The alpha of the centre pixel, -1 without pixels.
    int centreAlpha() const {
        if (rgba.size() < std::size_t{header.width} * header.height * 4) return -1;
        return rgba[(std::size_t{header.height / 2} * header.width + header.width / 2) * 4 + 3];
    }
};

// Whether an ICC profile is sRGB's: its description names it, in ASCII (an
// ICC v2 'desc' tag) or in UTF-16 big-endian (a v4 'mluc' tag), as the
// system's "sRGB IEC61966-2.1" does. A profile of another space (Display P3,
// a camera's) does not.
bool isSrgbProfile(std::string_view profile) {
    return profile.find("sRGB") != std::string_view::npos ||
           profile.find(std::string_view("\0s\0R\0G\0B", 8)) != std::string_view::npos;
}

// Decodes the icon of an "app.icon" result; fails the test when there is none.
Icon decodedIcon(const json::object& reply) {
    Icon icon;
    const json::value* result = reply.if_contains("result");
    if (!result || !result->is_string()) {
        ADD_FAILURE() << "no icon: " << json::serialize(reply);
        return icon;
    }
    const std::string png = test::fromBase64(result->get_string()).value_or("");
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    std::size_t size = 0;
    EXPECT_EQ(spng_set_png_buffer(ctx.get(), png.data(), png.size()), 0);
    EXPECT_EQ(spng_get_ihdr(ctx.get(), &icon.header), 0);
    EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), 0);
    icon.rgba.resize(size);
    EXPECT_EQ(spng_decode_image(ctx.get(), icon.rgba.data(), icon.rgba.size(), SPNG_FMT_RGBA8, 0), 0);
    std::uint8_t intent = 0;
    spng_iccp iccp{};
    icon.srgb = spng_get_srgb(ctx.get(), &intent) == 0 ||
                (spng_get_iccp(ctx.get(), &iccp) == 0 && iccp.profile &&
                 isSrgbProfile(std::string_view(iccp.profile, iccp.profile_len)));
    return icon;
}

bool atLeast(std::string_view version, int major, int minor) {
    int m = 0, n = 0;
    const int parts = std::sscanf(std::string(version).c_str(), "%d.%d", &m, &n);
    if (parts < 1) ADD_FAILURE() << "not a version: " << version;
    return m > major || (m == major && n >= minor);
}

TEST(PlatformEndToEnd, ChannelAndDispatcher) {
    TempWorld world;
    likeAMac(world, "15.0");
    HelperProcess helper(world.dir());

    // Lines that are not one JSON object are ignored; the next request is answered.
    helper.write("\n   \n[1,2]\n42\n{\"id\":1,\n{\"id\":2}{\"id\":3}\n");
    const json::object hello = helper.request({{"id", "h"}, {"type", "hello"}});
    EXPECT_EQ(hello.at("id"), "h");
    const json::object& result = hello.at("result").as_object();
    EXPECT_EQ(result.size(), 3u);
    EXPECT_EQ(result.at("version"), 1);
    EXPECT_TRUE(result.at("micWatch").is_bool());
    EXPECT_EQ(result.at("micActive"), true);

    helper.sendLine(R"({"type":"hello","id":{"n":[1]}})");
    EXPECT_EQ(helper.readMessage().at("id"), (json::object{{"n", {1}}}));
    EXPECT_EQ(helper.request({{"type", "Hello"}}), (json::object{{"id", nullptr}, {"error", "unknown-type"}}));
    EXPECT_EQ(helper.request({{"id", 7}, {"type", 7}}), (json::object{{"id", 7}, {"error", "unknown-type"}}));
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, CalendarStatusIsOneOfTheFiveTexts) {
    TempWorld world;
    likeAMac(world, "15.0");
    HelperProcess helper(world.dir());
    const json::object reply = helper.request({{"id", 1}, {"type", "calendar.status"}});
    ASSERT_TRUE(reply.at("result").is_string()) << json::serialize(reply);
    const std::string status(reply.at("result").get_string());
    const std::set<std::string> texts{"notDetermined", "restricted", "denied", "fullAccess", "writeOnly"};
    EXPECT_TRUE(texts.contains(status)) << status;
    // Without full access the calendars are not read, whatever is asked.
    if (status != "fullAccess") {
        EXPECT_EQ(helper.request({{"id", 2}, {"type", "calendar.list"}}),
                  (json::object{{"id", 2}, {"error", "no-access"}}));
        EXPECT_EQ(helper.request({{"id", 3}, {"type", "calendar.events"}}),
                  (json::object{{"id", 3}, {"error", "no-access"}}));
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, IconsOfSystemApplicationsArePngsOfTwiceTheSize) {
    TempWorld world;
    likeAMac(world, "15.0");
    HelperProcess helper(world.dir());
    const struct {
        json::object arguments;
        std::uint32_t edge;
    } cases[] = {
        {{{"path", kCalculator}, {"size", 50}}, 100},
        {{{"bundleId", kSafariId}}, 64},
        {{{"url", "https://example.com/"}, {"size", 8}}, 32},
        {{{"bundleId", kSafariId}, {"size", 1000}}, 256},
    };
    for (const auto& c : cases) {
        json::object request = c.arguments;
        request["id"] = 1;
        request["type"] = "app.icon";
        const Icon icon = decodedIcon(helper.request(request));
        EXPECT_EQ(icon.header.width, c.edge) << json::serialize(c.arguments);
        EXPECT_EQ(icon.header.height, c.edge) << json::serialize(c.arguments);
        EXPECT_EQ(icon.header.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) << json::serialize(c.arguments);
        // Application icons are opaque rounded shapes: drawn on a cleared
        // canvas, their corners stay fully transparent while their centre is
        // covered (an icon drawn as nothing at all would pass the corners
        // alone). The colours are sRGB's.
        EXPECT_EQ(icon.cornerAlphas(), (std::vector<int>{0, 0, 0, 0})) << json::serialize(c.arguments);
        EXPECT_EQ(icon.centreAlpha(), 255) << json::serialize(c.arguments);
        EXPECT_TRUE(icon.srgb) << json::serialize(c.arguments);
    }
    for (const char* path : {"/System/Applications/Calculator.app/", "/Applications/No Such Application.app"}) {
        EXPECT_EQ(helper.request({{"id", 2}, {"type", "app.icon"}, {"path", path}}),
                  (json::object{{"id", 2}, {"error", "no-icon"}}))
            << path;
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, UrlWithCharactersToEncodeIsHttpsFromMacOs14) {
    // From macOS 14 the system's URL parser percent-encodes characters such
    // as "|" that a URL may not hold; before, the text is no URL at all.
    for (const char* simulated : {"13.6", "14.0"}) {
        SCOPED_TRACE(simulated);
        TempWorld world;
        likeAMac(world, simulated);
        HelperProcess helper(world.dir());
        const json::object reply =
            helper.request({{"id", 1}, {"type", "app.icon"}, {"url", "https://example.com/?q=a|b"}});
        if (atLeast(runningMacOsVersion().value_or(simulated), 14, 0)) {
            EXPECT_EQ(decodedIcon(reply).header.width, 64u);
        } else {
            EXPECT_EQ(reply, (json::object{{"id", 1}, {"error", "no-icon"}}));
        }
        expectCleanExit(helper);
    }
}

TEST(PlatformEndToEnd, SetIconRefusesPathsThatAreNoBundles) {
    TempWorld world;
    likeAMac(world, "15.0");
    HelperProcess helper(world.dir());
    const json::object cases[] = {
        {},
        {{"path", 5}},
        {{"path", "/System/Applications/Calculator.APP"}},
        {{"path", "/System/Applications/Calculator.app/"}, {"image", "/nowhere.png"}},
        {{"path", "/Applications"}, {"image", 3}},
    };
    for (const json::object& arguments : cases) {
        json::object request = arguments;
        request["id"] = 1;
        request["type"] = "app.setIcon";
        EXPECT_EQ(helper.request(request), (json::object{{"id", 1}, {"error", "bad-path"}}))
            << json::serialize(arguments);
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, EveryRequestTypeLeavesStandardErrorEmpty) {
    // The platform's frameworks share the process and may write to standard
    // error; nothing of it reaches the host.
    TempWorld world;
    likeAMac(world, "15.0", "denied");
    HelperProcess helper(world.dir());
    const json::object status = helper.request({{"id", 0}, {"type", "calendar.status"}});
    const json::object reminders = helper.request({{"id", 0}, {"type", "reminders.status"}});
    std::vector<json::object> requests = {
        {{"type", "hello"}},
        {{"type", "calendar.list"}},
        {{"type", "calendar.events"}, {"from", "2024-01-01T00:00:00Z"}, {"to", "2024-01-08T00:00:00Z"}},
        {{"type", "reminders.lists"}},
        {{"type", "reminders.items"}},
        {{"type", "reminders.items"}, {"state", "all"}, {"from", "2024-01-01T00:00:00Z"}, {"to", "2024-01-08T00:00:00Z"}},
        {{"type", "mic.watch"}, {"on", true}},
        {{"type", "mic.watch"}, {"on", false}},
        {{"type", "mic.active"}, {"on", true}},
        {{"type", "mic.active"}, {"on", false}},
        {{"type", "app.icon"}, {"path", kCalculator}},
        {{"type", "app.icon"}, {"url", "https://example.com/"}},
        {{"type", "app.icon"}, {"bundleId", "com.example.missing"}},
        {{"type", "app.setIcon"}, {"path", "/System/Applications/Calculator.APP"}},
        {{"type", "app.windowTitles"}, {"bundleIds", {kFinderId, ""}}},
        {{"type", "app.windows"}},
        {{"type", "app.windows"}, {"bundleIds", {kFinderId, ""}}},
        {{"type", "no.such.type"}},
    };
    // Asking for the calendar permission while the user has not decided would
    // wait for the user's answer.
    if (status.at("result") != "notDetermined") requests.push_back({{"type", "calendar.request"}});
    if (reminders.at("result") != "notDetermined") requests.push_back({{"type", "reminders.request"}});
    std::int64_t id = 1;
    for (json::object& request : requests) {
        request["id"] = id;
        helper.send(request);
        const json::object reply = replyTo(helper, id++);
        EXPECT_TRUE(reply.contains("result") || reply.contains("error")) << json::serialize(reply);
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, WindowTitlesWithoutAccessibilityAreEmpty) {
    if (accessibilityTrusted().value_or(false))
        GTEST_SKIP() << "this machine gives the tests the Accessibility permission";
    TempWorld world;
    likeAMac(world, "15.0");
    HelperProcess helper(world.dir());
    for (const json::object& arguments :
         {json::object{{"bundleIds", {kFinderId}}}, json::object{{"bundleIds", {""}}}, json::object{}}) {
        json::object request = arguments;
        request["id"] = 1;
        request["type"] = "app.windowTitles";
        EXPECT_EQ(helper.request(request), (json::object{{"id", 1}, {"result", json::array()}}))
            << json::serialize(arguments);
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, WindowsWithoutAccessibilityAreEmpty) {
    if (accessibilityTrusted().value_or(false))
        GTEST_SKIP() << "this machine gives the tests the Accessibility permission";
    TempWorld world;
    likeAMac(world, "15.0");
    HelperProcess helper(world.dir());
    for (const json::object& arguments : {json::object{}, json::object{{"bundleIds", {kFinderId}}}}) {
        json::object request = arguments;
        request["id"] = 1;
        request["type"] = "app.windows";
        EXPECT_EQ(helper.request(request), (json::object{{"id", 1}, {"result", json::array()}}))
            << json::serialize(arguments);
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, EveryWindowRecordHasEveryMember) {
    // With the Accessibility permission: the simulated Mac grants it here; a
    // real one only when the machine gives it to the tests.
    if (!accessibilityTrusted().value_or(true)) GTEST_SKIP() << "no Accessibility permission on this machine";
    TempWorld world;
    likeAMac(world, "15.0");
    world.writeSystem(json::parse(R"({"macOS":"15.0","accessibility":{"trusted":true},"running":[
        {"bundleId":"com.apple.finder","pid":300,"name":"Finder","windows":[
            {"title":"Desktop","bounds":{"x":0,"y":0,"width":1440,"height":900}}]}]})")
                          .as_object());
    HelperProcess helper(world.dir());
    const json::object reply = helper.request({{"id", 1}, {"type", "app.windows"}, {"bundleIds", {kFinderId}}});
    ASSERT_TRUE(reply.at("result").is_array()) << json::serialize(reply);
    if (!runningMacOsVersion()) {
        EXPECT_EQ(reply.at("result").as_array().size(), 1u);
    }
    for (const json::value& window : reply.at("result").as_array()) {
        const json::object& w = window.as_object();
        EXPECT_EQ(w.size(), 8u) << json::serialize(w);
        EXPECT_EQ(w.at("bundleId"), kFinderId);
        EXPECT_TRUE(w.at("pid").is_int64());
        EXPECT_TRUE(w.at("name").is_string() || w.at("name").is_null());
        EXPECT_TRUE(w.at("title").is_string() || w.at("title").is_null());
        if (const json::value& bounds = w.at("bounds"); !bounds.is_null()) {
            ASSERT_TRUE(bounds.is_object()) << json::serialize(w);
            for (const char* key : {"x", "y", "width", "height"}) EXPECT_TRUE(bounds.at(key).is_number()) << key;
        }
        for (const char* flag : {"main", "focused", "minimized"}) EXPECT_TRUE(w.at(flag).is_bool()) << flag;
    }
    expectCleanExit(helper);
}

TEST(PlatformEndToEnd, MicWatchAnswersByTheSystemVersion) {
    for (const char* simulated : {"13.6", "14.2"}) {
        SCOPED_TRACE(simulated);
        TempWorld world;
        likeAMac(world, simulated);
        const bool available = atLeast(runningMacOsVersion().value_or(simulated), 14, 2);
        HelperProcess helper(world.dir());
        EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("result").at("micWatch"), available);

        helper.send({{"id", 2}, {"type", "mic.watch"}, {"on", true}});
        if (available) {
            // Switched on, the current list comes before the reply; on a real
            // Mac a "calendar.changed" push may come first.
            json::object push = helper.readMessage();
            while (push.if_contains("push") && push.at("push") == "calendar.changed") push = helper.readMessage();
            EXPECT_EQ(push.at("push"), "mic.changed") << json::serialize(push);
            if (const json::value* processes = push.if_contains("processes"); processes && processes->is_array()) {
                for (const auto& user : processes->get_array()) EXPECT_EQ(user.as_object().size(), 6u);
            } else {
                ADD_FAILURE() << json::serialize(push);
            }
        }
        EXPECT_EQ(replyTo(helper, 2), (json::object{{"id", 2}, {"result", available}}));
        helper.send({{"id", 3}, {"type", "mic.watch"}, {"on", false}});
        EXPECT_EQ(replyTo(helper, 3), (json::object{{"id", 3}, {"result", available}}));
        expectCleanExit(helper);
    }
}

TEST(PlatformEndToEnd, MicActiveWorksOnEverySupportedSystem) {
    for (const char* simulated : {"12.7", "15.0"}) {
        SCOPED_TRACE(simulated);
        TempWorld world;
        likeAMac(world, simulated);
        HelperProcess helper(world.dir());
        EXPECT_EQ(helper.request({{"id", 1}, {"type", "hello"}}).at("result").at("micActive"), true);
        // Switched on, the answer comes before the reply; on a real Mac a
        // "calendar.changed" push may come first.
        helper.send({{"id", 2}, {"type", "mic.active"}, {"on", true}});
        json::object push = helper.readMessage();
        while (push.if_contains("push") && push.at("push") == "calendar.changed") push = helper.readMessage();
        EXPECT_EQ(push.at("push"), "mic.active") << json::serialize(push);
        EXPECT_EQ(push.size(), 2u) << json::serialize(push);
        EXPECT_TRUE(push.at("active").is_bool()) << json::serialize(push);
        EXPECT_EQ(replyTo(helper, 2), (json::object{{"id", 2}, {"result", true}}));
        helper.send({{"id", 3}, {"type", "mic.active"}, {"on", false}});
        EXPECT_EQ(replyTo(helper, 3), (json::object{{"id", 3}, {"result", true}}));
        expectCleanExit(helper);
    }
}

}  // namespace
}  // namespace nh::e2e
