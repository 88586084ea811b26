#include "platform/macos/dates.h"

#include "platform/date_seconds.h"

namespace nh::macos {

Date dateOf(NSDate* date) { return dateFromSeconds(date.timeIntervalSince1970); }

NSDate* nsDate(Date date) { return [NSDate dateWithTimeIntervalSince1970:secondsSince1970(date)]; }

}  // namespace nh::macos
