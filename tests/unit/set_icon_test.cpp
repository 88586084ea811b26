// "app.setIcon": the path test, loading the image, and the workspace's answer.
#include "support/requests.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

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
