// "app.icon" and "app.setIcon": choosing the bundle path, the size, the
// rendering steps; the path test, loading the image, and the workspace's
// answer.
#include "base/base64.h"
#include "base/files.h"
#include "support/requests.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

struct AppIconTest : ::testing::Test {
    test::FakeHelper f;

    AppIconTest() {
        f.workspace.applications = {{"com.example.a", "/Applications/A.app"},
                                    {"com.example.txt", "/Applications/Readme.txt"}};
        f.workspace.urlHandlers = {{"https://example.com/", "/Applications/Browser.app"},
                                   {"https:", "/Applications/Browser.app"}};
        f.workspace.urlSchemes = {{"https://example.com/", "https"}, {"https:", "https"},
                                  {"https://unknown.example/", "https"}};
        f.workspace.existing = {"/Applications/A.app", "/Applications/Browser.app", "/Applications/Readme.txt"};
        f.workspace.icons = {{"/Applications/A.app", "A"}, {"/Applications/Browser.app", "Browser"}};
    }

    json::object request(std::string_view arguments) {
        auto request = json::parse(arguments).as_object();
        request["id"] = 1;
        request["type"] = "app.icon";
        return test::replyTo(f, request);
    }
};

json::object icon(std::string_view png) { return {{"id", 1}, {"result", base64(png)}}; }
const json::object kNoIcon{{"id", 1}, {"error", "no-icon"}};

TEST_F(AppIconTest, PathRulesInOrder) {
    const std::pair<const char*, json::object> cases[] = {
        {R"({})", kNoIcon},
        {R"({"path":"/Applications/A.app","bundleId":"com.example.txt"})", icon("png:64:A")},
        {R"({"path":5,"bundleId":"com.example.a"})", icon("png:64:A")},
        {R"({"path":null,"bundleId":7,"url":"https://example.com/"})", icon("png:64:Browser")},
        {R"({"bundleId":"com.unknown","url":"https://example.com/"})", icon("png:64:Browser")},
        {R"({"bundleId":"com.example.a","url":"https://example.com/"})", icon("png:64:A")},
        {R"({"url":"https:"})", icon("png:64:Browser")},
        // A bundle identifier resolving to a path that is no bundle is final.
        {R"({"bundleId":"com.example.txt","url":"https://example.com/"})", kNoIcon},
        {R"({"url":"https://unknown.example/"})", kNoIcon},
    };
    for (const auto& [arguments, expected] : cases) EXPECT_EQ(request(arguments), expected) << arguments;
}

TEST_F(AppIconTest, AStringPathIsFinalEvenWhenItFails) {
    for (const char* path : {"", "/Applications/Missing.app", "/Applications/A.app/", "/Applications/A.APP",
                             "/Applications/Readme.txt", "relative/A.app"}) {
        f.workspace.askedBundleIds.clear();
        f.workspace.askedUrls.clear();
        json::object args{{"path", path}, {"bundleId", "com.example.a"}, {"url", "https://example.com/"}};
        EXPECT_EQ(request(json::serialize(args)), kNoIcon) << path;
        EXPECT_TRUE(f.workspace.askedBundleIds.empty()) << path;
        EXPECT_TRUE(f.workspace.askedUrls.empty()) << path;
        EXPECT_TRUE(f.workspace.askedSchemes.empty()) << path;
    }
    // The suffix is tested before anything is asked of the workspace, and a
    // missing bundle is never asked for its icon.
    EXPECT_EQ(f.workspace.askedExists, (std::vector<std::string>{"/Applications/Missing.app", "relative/A.app"}));
    EXPECT_TRUE(f.workspace.askedIcons.empty());
}

// The system reads a path up to its first NUL, so the first text would name
// the bundle "/Applications/A.app". The fake workspace knows each text whole,
// so only the path test stands between them and an icon.
const std::string kNulPaths[] = {std::string("/Applications/A.app\0.app", 24), std::string("\0.app", 5),
                                 std::string("/Applications/A.app\0", 20)};

TEST_F(AppIconTest, ATextHoldingANulIsNoPath) {
    for (const auto& path : kNulPaths) {
        f.workspace.existing.insert(path);
        f.workspace.icons[path] = "Nul";
        EXPECT_EQ(request(json::serialize(json::object{{"path", path}, {"bundleId", "com.example.a"}})), kNoIcon)
            << json::serialize(json::string(path));
        // Nor from the platform: a bundle identifier's application at such a path.
        f.workspace.applications["com.example.nul"] = path;
        EXPECT_EQ(request(R"({"bundleId":"com.example.nul"})"), kNoIcon) << json::serialize(json::string(path));
    }
    EXPECT_TRUE(f.workspace.askedExists.empty());
    EXPECT_TRUE(f.workspace.askedIcons.empty());
}

// A path longer than the Mac's PATH_MAX names no file there: answered as
// missing before the platform is asked anything, whatever its length.
std::string pathOfLength(std::size_t length) {
    std::string path = "/Applications/";
    path.append(length - path.size() - 4, 'x');
    return path + ".app";
}

TEST_F(AppIconTest, APathLongerThanPathMaxIsMissing) {
    const std::pair<std::size_t, bool> cases[] = {{kMaxPathBytes, true}, {kMaxPathBytes + 1, false}, {16u << 20, false}};
    for (const auto& [length, asked] : cases) {
        const std::string path = pathOfLength(length);
        f.workspace.existing.insert(path);
        f.workspace.icons[path] = "Long";
        f.workspace.askedExists.clear();
        EXPECT_EQ(request(json::serialize(json::object{{"path", path}})), asked ? icon("png:64:Long") : kNoIcon)
            << length;
        EXPECT_EQ(f.workspace.askedExists.size(), asked ? 1u : 0u) << length;
    }
}

TEST_F(AppIconTest, OnlyUrlsWhosePlatformSchemeIsHttpsAreLookedUp) {
    // The scheme is the one the platform's parser reports, compared with its
    // case; a text that does not parse (none) is never looked up.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://example.com/", "http"},   {"HTTPS://example.com/", "HTTPS"}, {"Https://example.com/", "Https"},
        {"ftp://example.com/", "ftp"},     {"https ://example.com/", std::nullopt},
        {"example.com", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& [url, scheme] : cases) {
        if (scheme) f.workspace.urlSchemes[url] = *scheme;
        json::object args{{"url", url}};
        EXPECT_EQ(request(json::serialize(args)), kNoIcon) << url;
    }
    EXPECT_TRUE(f.workspace.askedUrls.empty());
    request(R"({"url":"https://unknown.example/"})");
    EXPECT_EQ(f.workspace.askedUrls, (std::vector<std::string>{"https://unknown.example/"}));
    // A "url" of another type is not read as a URL.
    f.workspace.askedSchemes.clear();
    EXPECT_EQ(request(R"({"url":["https://example.com/"]})"), kNoIcon);
    EXPECT_TRUE(f.workspace.askedSchemes.empty());
}

TEST_F(AppIconTest, SizeIsClampedAndDoubled) {
    const std::pair<const char*, int> cases[] = {
        {"", 64},
        {R"(,"size":8)", 32},
        {R"(,"size":100)", 200},
        {R"(,"size":1000)", 256},
        {R"(,"size":"64")", 64},
        {R"(,"size":16)", 32},
        {R"(,"size":128)", 256},
        {R"(,"size":64.0)", 128},
        {R"(,"size":-5)", 32},
        {R"(,"size":20.5)", 64},
        {R"(,"size":1e30)", 64},
        {R"(,"size":null)", 64},
    };
    for (auto [size, edge] : cases) {
        const std::string args = std::string(R"({"path":"/Applications/A.app")") + size + "}";
        EXPECT_EQ(request(args), icon("png:" + std::to_string(edge) + ":A")) << size;
    }
}

TEST_F(AppIconTest, CanvasOrPngFailureIsNoIcon) {
    f.images.canvasFails = true;
    EXPECT_EQ(request(R"({"path":"/Applications/A.app"})"), kNoIcon);
    EXPECT_EQ(f.images.draws, 0);
    f.images.canvasFails = false;
    f.images.pngFails = true;
    EXPECT_EQ(request(R"({"path":"/Applications/A.app"})"), kNoIcon);
    EXPECT_EQ(f.images.draws, 1);
}

using Call = test::FakeWorkspace::SetIconCall;

struct SetIconTest : ::testing::Test {
    test::FakeHelper f;

    SetIconTest() { f.images.files = {{"/tmp/red.png", "red"}}; }

    json::object request(json::object request) {
        request["id"] = 1;
        request["type"] = "app.setIcon";
        return test::replyTo(f, request);
    }
};

const json::object kBadPath{{"id", 1}, {"error", "bad-path"}};
json::object result(bool value) { return {{"id", 1}, {"result", value}}; }

TEST_F(SetIconTest, BadPathIsJudgedOnTheTextAlone) {
    const json::value paths[] = {nullptr, 5, "", "/Applications/A.APP", "/Applications/A.app/", "/Applications/A.app ",
                                 "/Applications/A.ap", json::array{"/Applications/A.app"}};
    for (const auto& path : paths) {
        EXPECT_EQ(request({{"path", path}, {"image", "/tmp/red.png"}}), kBadPath) << path;
    }
    EXPECT_EQ(request({{"image", "/tmp/missing.png"}}), kBadPath);
    EXPECT_TRUE(f.images.loaded.empty()) << "the image was opened for a bad path";
    EXPECT_TRUE(f.workspace.setIconCalls.empty());
}

TEST_F(SetIconTest, ATextHoldingANulIsNoPath) {
    f.images.files[std::string("/tmp/red.png\0.txt", 17)] = "red";
    for (const auto& path : kNulPaths) {
        EXPECT_EQ(request({{"path", path}, {"image", "/tmp/red.png"}}), kBadPath) << json::serialize(json::string(path));
        EXPECT_EQ(request({{"path", path}}), kBadPath) << json::serialize(json::string(path));
    }
    // Nor is an image file's: the bundle is left as it is.
    EXPECT_EQ(request({{"path", "/Applications/A.app"}, {"image", std::string("/tmp/red.png\0.txt", 17)}}), result(false));
    EXPECT_TRUE(f.images.loaded.empty());
    EXPECT_TRUE(f.workspace.setIconCalls.empty());
}

TEST_F(SetIconTest, APathLongerThanPathMaxIsMissing) {
    // Such a bundle path is a path, so no "bad-path"; it names nothing, so
    // false, and the image is not looked at. Such an image names no file.
    const std::string longest = pathOfLength(kMaxPathBytes);
    const std::string tooLong = pathOfLength(kMaxPathBytes + 1);
    f.images.files[tooLong] = "long";
    const std::pair<json::object, bool> cases[] = {
        {{{"path", tooLong}, {"image", "/tmp/red.png"}}, false},
        {{{"path", tooLong}}, false},
        {{{"path", pathOfLength(16u << 20)}}, false},
        {{{"path", "/Applications/A.app"}, {"image", tooLong}}, false},
    };
    for (const auto& [args, answer] : cases) EXPECT_EQ(request(args), result(answer)) << json::serialize(args).substr(0, 80);
    EXPECT_TRUE(f.images.loaded.empty());
    EXPECT_TRUE(f.workspace.setIconCalls.empty());
    // At the bound, both are asked for.
    EXPECT_EQ(request({{"path", longest}, {"image", "/tmp/red.png"}}), result(true));
    EXPECT_EQ(f.workspace.setIconCalls, (std::vector<Call>{{"red", longest}}));
}

TEST_F(SetIconTest, SetsTheLoadedImage) {
    EXPECT_EQ(request({{"path", "/Applications/A.app"}, {"image", "/tmp/red.png"}}), result(true));
    f.workspace.setIconAnswer = false;
    EXPECT_EQ(request({{"path", "/Applications/Missing.app"}, {"image", "/tmp/red.png"}}), result(false));
    EXPECT_EQ(f.workspace.setIconCalls, (std::vector<Call>{{"red", "/Applications/A.app"},
                                                          {"red", "/Applications/Missing.app"}}));
}

TEST_F(SetIconTest, NoImageRemovesTheCustomIcon) {
    // "image" absent, or not a string.
    const std::optional<json::value> images[] = {std::nullopt, 5, nullptr, json::array{"/tmp/red.png"}, true};
    for (const auto& image : images) {
        json::object args{{"path", "/Applications/A.app"}};
        if (image) args["image"] = *image;
        EXPECT_EQ(request(args), result(true)) << (image ? json::serialize(*image) : "absent");
    }
    f.workspace.setIconAnswer = false;
    EXPECT_EQ(request({{"path", "/Applications/Locked.app"}}), result(false));
    ASSERT_EQ(f.workspace.setIconCalls.size(), 6u);
    EXPECT_TRUE(f.images.loaded.empty());
    for (const auto& call : f.workspace.setIconCalls) EXPECT_EQ(call.image, std::nullopt);
}

TEST_F(SetIconTest, AnImageThatCannotBeLoadedLeavesTheBundleUntouched) {
    for (const char* image : {"/tmp/missing.png", "/tmp/notes.txt", ""}) {
        EXPECT_EQ(request({{"path", "/Applications/A.app"}, {"image", image}}), result(false)) << image;
    }
    EXPECT_EQ(f.images.loaded, (std::vector<std::string>{"/tmp/missing.png", "/tmp/notes.txt", ""}));
    EXPECT_TRUE(f.workspace.setIconCalls.empty());
}

}  // namespace
}  // namespace nh
