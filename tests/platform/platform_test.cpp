// The plain value types of the seams: dates as the platform gives them, and
// system versions.
#include "platform/date_seconds.h"
#include "platform/os_version.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nh {
namespace {

std::int64_t ms(Date date) { return date.time_since_epoch().count(); }

TEST(DateSeconds, TakesTheMillisecondAtOrBeforeThePlatformsSeconds) {
    EXPECT_EQ(ms(dateFromSeconds(1714555800.25)), 1714555800250);
    EXPECT_EQ(ms(dateFromSeconds(1714555800.9999)), 1714555800999);
    EXPECT_EQ(ms(dateFromSeconds(0)), 0);
    EXPECT_EQ(ms(dateFromSeconds(-0.0005)), -1);  // before 1970 too, never toward zero
    EXPECT_EQ(ms(dateFromSeconds(-86400.5)), -86400500);
}

TEST(DateSeconds, ValuesOutsideTheRangeStayDefined) {
    EXPECT_EQ(ms(dateFromSeconds(std::nan(""))), 0);
    EXPECT_EQ(ms(dateFromSeconds(1e300)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ms(dateFromSeconds(std::numeric_limits<double>::infinity())), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ms(dateFromSeconds(-1e300)), std::numeric_limits<std::int64_t>::min());
}

TEST(DateSeconds, RoundTripsWholeMilliseconds) {
    for (std::int64_t value : {std::int64_t{0}, std::int64_t{1714555800250}, std::int64_t{-62135596800000}}) {
        const Date date{Date::duration{value}};
        EXPECT_EQ(dateFromSeconds(secondsSince1970(date)), date) << value;
    }
}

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
