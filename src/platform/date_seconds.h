#pragma once

#include "platform/date.h"

namespace nh {

// A date given as seconds since 1970-01-01T00:00:00Z, as the platform's date
// objects hold it, to the millisecond at or before it. A value that is not a
// number gives 1970-01-01T00:00:00Z; one beyond the range of `Date` gives the
// nearest end of that range.
Date dateFromSeconds(double seconds);

// The seconds since 1970-01-01T00:00:00Z of a date.
double secondsSince1970(Date date);

}  // namespace nh
