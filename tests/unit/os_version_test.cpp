#include "platform/os_version.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

TEST(OsVersion, ParsesAndComparesAsMajorMinorPatch) {
    EXPECT_EQ(parseOsVersion("14"), (OsVersion{14, 0, 0}));
    EXPECT_EQ(parseOsVersion("14.5"), (OsVersion{14, 5, 0}));
    EXPECT_EQ(parseOsVersion("13.6.1"), (OsVersion{13, 6, 1}));
    for (const char* bad : {"", "14.", ".5", "14.5.1.2", "v14", "14.x", "-1", "14..5"}) {
        EXPECT_EQ(parseOsVersion(bad), std::nullopt) << bad;
    }
    EXPECT_LT((OsVersion{13, 6, 1}), (OsVersion{14, 0, 0}));
    EXPECT_LT((OsVersion{14, 1, 9}), (OsVersion{14, 2, 0}));
    EXPECT_LT((OsVersion{14, 9, 0}), (OsVersion{14, 10, 0}));  // numbers, not text
}

}  // namespace
}  // namespace nh
