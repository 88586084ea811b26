#pragma once

#include <cstddef>

namespace nh::test {

// Whether this build can make allocations fail on purpose: a build under a
// sanitizer keeps its own operator new, and there it cannot.
bool canFailAllocations();

// Makes the `n`th allocation of the calling thread from now on (1: the next)
// throw std::bad_alloc, and every one after it succeed again; 0: none fails.
void failAllocation(std::size_t n);

// Whether the allocation set to fail has failed.
bool allocationFailed();

}  // namespace nh::test
