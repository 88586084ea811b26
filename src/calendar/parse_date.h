#pragma once

#include "platform/date.h"

#include <optional>
#include <string_view>

namespace nh::calendar {

// The date of an internet date-time text (RFC 3339), with or without
// fractional seconds (1 to 9 digits, kept to the millisecond, the rest cut
// off): "2024-05-01T09:30:00Z", "2024-05-01T09:30:00.250+02:00". The zone is
// "Z" or a numeric offset, "+02:00" or "+0200". None for anything else: a
// date without a time, a time without a zone, a day or time that does not
// exist (February 30, hour 24, second 60), or trailing characters.
std::optional<Date> parseDate(std::string_view text);

}  // namespace nh::calendar
