// The Info.plist that the macOS build embeds in the helper, as this build
// wrote it, read with the simulated Mac's property-list reader (libplist).
#include "platform/sim/apps/info_plist.h"

#include <gtest/gtest.h>

namespace nh::sim {
namespace {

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
    for (const char* key : {"NSCalendarsFullAccessUsageDescription", "NSCalendarsUsageDescription"}) {
        const auto text = plist->text(key);
        ASSERT_TRUE(text) << key;
        EXPECT_FALSE(text->empty()) << key;
    }
}

}  // namespace
}  // namespace nh::sim
