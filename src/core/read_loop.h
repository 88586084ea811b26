#pragma once

#include "core/parse_request.h"

#include <functional>

namespace nh {

// Reads requests from `fd` line by line and hands each request to
// `submit`; lines that are not one JSON object are dropped without a trace.
// Returns at end of input or on a read error. A last line without its LF is
// not a request: input has ended and the process with it.
void readLoop(int fd, const std::function<void(Request)>& submit);

}  // namespace nh
