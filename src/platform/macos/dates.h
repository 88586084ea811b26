#pragma once

// Dates between the platform's date objects and `Date`. Objective-C++:
// included only by the backend's .mm files.

#import <Foundation/Foundation.h>

#include "platform/date.h"

namespace nh::macos {

Date dateOf(NSDate* date);
NSDate* nsDate(Date date);

}  // namespace nh::macos
