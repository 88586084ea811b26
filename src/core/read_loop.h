#pragma once

#include "core/parse_request.h"
#include "core/read_ahead.h"

#include <functional>
#include <vector>

namespace nh {

// Hands a batch of requests, in arrival order, to the main thread.
using HandOver = std::function<void(std::vector<Request> batch)>;

// Reads requests from `fd` until its input ends and hands them over in
// batches: all the requests parsed from one read in one call of `handOver`,
// except that a batch takes no more than the free places of `readAhead`; when
// none is free the reader waits before it parses on. Lines that are not one
// JSON object are dropped without a trace, and a last line without its LF is
// not a request. Returns at the end of input (or on a read error), when every
// request read has been handed over.
void readRequests(int fd, ReadAhead& readAhead, const HandOver& handOver);

}  // namespace nh
