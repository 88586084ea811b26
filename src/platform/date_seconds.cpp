#include "platform/date_seconds.h"

#include <cmath>
#include <limits>

namespace nh {

Date dateFromSeconds(double seconds) {
    using Rep = Date::rep;
    const double ms = std::floor(seconds * 1000.0);
    if (std::isnan(ms)) return Date{};
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    if (ms >= kLimit) return Date{Date::duration{std::numeric_limits<Rep>::max()}};
    if (ms < -kLimit) return Date{Date::duration{std::numeric_limits<Rep>::min()}};
    return Date{Date::duration{static_cast<Rep>(ms)}};
}

double secondsSince1970(Date date) { return static_cast<double>(date.time_since_epoch().count()) / 1000.0; }

}  // namespace nh
