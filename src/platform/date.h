#pragma once

#include <chrono>

namespace nh {

// A point in time, in milliseconds since 1970-01-01T00:00:00Z (UTC, leap
// seconds not counted), as the platform's dates are.
using Date = std::chrono::sys_time<std::chrono::milliseconds>;

}  // namespace nh
