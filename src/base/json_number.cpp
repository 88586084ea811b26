#include "base/json_number.h"

#include <boost/json.hpp>

#include <cmath>

namespace nh {

std::optional<std::int64_t> wholeNumber(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::int64:
        return value.get_int64();
    case boost::json::kind::uint64:
        if (value.get_uint64() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value.get_uint64());
    case boost::json::kind::double_: {
        const double d = value.get_double();
        // -2^63 is exactly representable; 2^63 is the first value past the range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace nh
