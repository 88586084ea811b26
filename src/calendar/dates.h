#pragma once

#include "platform/date.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nh::calendar {

// Dates on the wire: read from request arguments, written in event records.

// The date of an internet date-time text (RFC 3339), with or without
// fractional seconds (1 to 9 digits, kept to the millisecond, the rest cut
// off): "2024-05-01T09:30:00Z", "2024-05-01T09:30:00.250+02:00". The zone is
// "Z" or a numeric offset, "+02:00" or "+0200". None for anything else: a
// date without a time, a time without a zone, a day or time that does not
// exist (February 30, hour 24, second 60), or trailing characters.
std::optional<Date> parseDate(std::string_view text);

// A date as text, held without allocating.
struct DateText {
    std::array<char, 32> chars{};
    std::size_t size = 0;
    std::string_view view() const { return {chars.data(), size}; }
};

// The internet date-time text of a date in whole seconds, in GMT, ending in
// Z: "2024-05-01T09:30:00Z". A fraction of a second is dropped, which for a
// date before 1970 too means the earlier second. Years outside 0000..9999
// carry a sign and at least four digits.
DateText dateText(Date date);

}  // namespace nh::calendar
