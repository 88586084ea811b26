#pragma once

#include "platform/date.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace nh::calendar {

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
