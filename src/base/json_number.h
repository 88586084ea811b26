#pragma once

#include <cstdint>
#include <optional>

namespace boost::json {
class value;
}

namespace nh {

// The whole value of a JSON number inside the signed 64-bit range: 64, 64.0
// and 6.4e1 all read as 64; 32.5, 9223372036854775808, a non-finite value,
// "32" and true give none. The one reading of whole numbers, for request
// arguments and the simulated Mac's settings alike.
std::optional<std::int64_t> wholeNumber(const boost::json::value& value);

}  // namespace nh
