// The application bundle that owns an executable.
#include "mic/owning_app.h"

#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

const InfoValue kNumber{false, {}};
InfoValue text(std::string t) { return {true, std::move(t)}; }

test::FakeBundles bundles() {
    test::FakeBundles b;
    b.entries["/Applications/A.app"] = {"com.a", {{"CFBundleDisplayName", text("Alpha")}, {"CFBundleName", text("A")}}};
    b.entries["/Applications/A.app/Contents/Frameworks/B.app"] = {"com.b", {{"CFBundleName", text("B")}}};
    b.entries["/Applications/Named.app"] = {"com.named", {{"CFBundleName", text("Named App")}}};
    b.entries["/Applications/Foo Bar.app"] = {"com.foo", {}};
    b.entries["/Applications/Num.app"] = {"com.num", {{"CFBundleDisplayName", kNumber}, {"CFBundleName", text("N")}}};
    b.entries["/Applications/NumName.app"] = {"com.numname", {{"CFBundleName", kNumber}}};
    b.entries["/Applications/Empty.app"] = {"com.empty", {{"CFBundleDisplayName", text("")}, {"CFBundleName", text("E")}}};
    b.entries["/Applications/Tool.Beta.app"] = {"com.tool", {}};
    b.entries["/Applications/Bad.app"] = {"com.bad\xff", {{"CFBundleDisplayName", text("Bad\xc3")}}};
    b.entries["/Applications/NoId.app"] = {std::nullopt, {{"CFBundleName", text("NoId")}}};
    b.entries["/Applications/NoId.app/Contents/Helpers/Real.app"] = {"com.real", {}};
    b.entries["/Applications/UP.APP"] = {"com.up", {}};
    b.entries["/Opt/My.apps/Tool.app"] = {"com.my.tool", {}};
    return b;
}

TEST(OwningApp, ResolvesTheBundleAtTheFirstAppFolder) {
    struct Case {
        std::optional<std::string> path;
        std::optional<mic::OwningApp> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"/usr/local/bin/rec", std::nullopt},
        {"/Applications/A.app", std::nullopt},  // ".app" with no "/" behind
        {"/Applications/A.app/Contents/MacOS/A", mic::OwningApp{"com.a", "Alpha", "/Applications/A.app"}},
        {"/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B",
         mic::OwningApp{"com.a", "Alpha", "/Applications/A.app"}},
        {"/Applications/UP.APP/Contents/MacOS/up", std::nullopt},
        {"/Applications/Gone.app/Contents/MacOS/Gone", std::nullopt},
        {"/Applications/NoId.app/Contents/Helpers/Real.app/Contents/MacOS/Real", std::nullopt},
        {"/Opt/My.apps/Tool.app/Contents/MacOS/tool", mic::OwningApp{"com.my.tool", "Tool", "/Opt/My.apps/Tool.app"}},
        {"/Applications/Named.app/Contents/MacOS/x", mic::OwningApp{"com.named", "Named App", "/Applications/Named.app"}},
        {"/Applications/Foo Bar.app/Contents/MacOS/x", mic::OwningApp{"com.foo", "Foo Bar", "/Applications/Foo Bar.app"}},
        {"/Applications/Num.app/Contents/MacOS/x", mic::OwningApp{"com.num", "Num", "/Applications/Num.app"}},
        {"/Applications/NumName.app/Contents/MacOS/x",
         mic::OwningApp{"com.numname", "NumName", "/Applications/NumName.app"}},
        {"/Applications/Empty.app/Contents/MacOS/x", mic::OwningApp{"com.empty", "", "/Applications/Empty.app"}},
        {"/Applications/Tool.Beta.app/Contents/MacOS/x",
         mic::OwningApp{"com.tool", "Tool.Beta", "/Applications/Tool.Beta.app"}},
        // Texts from a damaged Info.plist are made well-formed, so the push
        // that carries them can still be sent.
        {"/Applications/Bad.app/Contents/MacOS/x",
         mic::OwningApp{"com.bad\xEF\xBF\xBD", "Bad\xEF\xBF\xBD", "/Applications/Bad.app"}},
    };
    for (const Case& c : cases) {
        auto b = bundles();
        EXPECT_EQ(mic::owningApp(b, c.path), c.expected) << c.path.value_or("(none)");
    }
}

TEST(OwningApp, OpensOnlyTheOutermostBundle) {
    auto b = bundles();
    mic::owningApp(b, "/Applications/NoId.app/Contents/Helpers/Real.app/Contents/MacOS/Real");
    mic::owningApp(b, "/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B");
    EXPECT_EQ(b.opened, (std::vector<std::string>{"/Applications/NoId.app", "/Applications/A.app"}));
}

}  // namespace
}  // namespace nh
