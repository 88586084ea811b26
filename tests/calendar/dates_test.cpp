// Dates on the wire: reading request arguments, writing event records.
#include "calendar/dates.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

TEST(ParseDate, ReadsBothInternetForms) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"2024-05-01T09:30:00Z", 1714555800000},
        {"2024-05-01T09:30:00.250Z", 1714555800250},
        {"2024-05-01T09:30:00.2Z", 1714555800200},
        {"2024-05-01T09:30:00.123456789Z", 1714555800123},  // kept to the millisecond, cut
        {"2024-05-01T11:30:00+02:00", 1714555800000},
        {"2024-05-01T11:30:00+0200", 1714555800000},
        {"2024-05-01T04:00:00.5-05:30", 1714555800500},
        {"2024-05-01T09:30:00-00:00", 1714555800000},
        {"2024-05-01t09:30:00z", 1714555800000},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"1969-12-31T23:59:59.999Z", -1},
        {"1900-01-01T00:00:00Z", -2208988800000},
        {"0000-01-01T00:00:00Z", -62167219200000},
        {"9999-12-31T23:59:59Z", 253402300799000},
    };
    for (auto [text, expected] : cases) {
        const auto date = calendar::parseDate(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(date->time_since_epoch().count(), expected) << text;
    }
}

TEST(ParseDate, RefusesEverythingElse) {
    const char* refused[] = {
        "", "2024-05-01", "2024-05-01T09:30:00", "2024-05-01T09:30Z", "2024-05-01 09:30:00Z",
        "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z",
        "2024-05-00T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T09:60:00Z", "2024-05-01T09:30:60Z",
        "2024-05-01T09:30:00.Z", "2024-05-01T09:30:00.1234567890Z", "2024-05-01T09:30:00+2:00",
        "2024-05-01T09:30:00+02", "2024-05-01T09:30:00+24:00", "2024-05-01T09:30:00+02:60",
        "2024-05-01T09:30:00ZZ", "2024-05-01T09:30:00Z ", " 2024-05-01T09:30:00Z", "24-05-01T09:30:00Z",
        "+2024-05-01T09:30:00Z", "2024-5-1T9:30:00Z", "2024-05-01T09:30:00GMT", "2024-W18-3T09:30:00Z",
    };
    for (const char* text : refused) EXPECT_FALSE(calendar::parseDate(text)) << text;
}

TEST(DateText, WholeSecondsInGmtTowardTheEarlierSecond) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {1714555800250, "2024-05-01T09:30:00Z"},
        {1714555800999, "2024-05-01T09:30:00Z"},
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-500, "1969-12-31T23:59:59Z"},
        {-1000, "1969-12-31T23:59:59Z"},
        {-1001, "1969-12-31T23:59:58Z"},
        {951782400000, "2000-02-29T00:00:00Z"},
        {-62167219200000, "0000-01-01T00:00:00Z"},
        {-62167219200001, "-0001-12-31T23:59:59Z"},
        {253402300800000, "+10000-01-01T00:00:00Z"},
    };
    for (auto [millis, text] : cases)
        EXPECT_EQ(calendar::dateText(Date(std::chrono::milliseconds(millis))).view(), text) << millis;
    // Every date the type holds can be written.
    EXPECT_EQ(calendar::dateText(Date::min()).view().back(), 'Z');
    EXPECT_EQ(calendar::dateText(Date::max()).view().back(), 'Z');
}

TEST(DateText, ReadsBackWhatItWrites) {
    for (std::int64_t s = -86400LL * 366 * 3; s < 86400LL * 366 * 60; s += 86400 * 7 + 3661) {
        const Date date{std::chrono::seconds(s)};
        EXPECT_EQ(calendar::parseDate(calendar::dateText(date).view()), date) << s;
    }
}

}  // namespace
}  // namespace nh
