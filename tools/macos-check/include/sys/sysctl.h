#pragma once

// sysctlbyname of the BSD layer, as far as the macOS tests use it (see
// ../check_macros.h).

#include "../check_macros.h"

#include <stddef.h>

NHC_EXTERN_C_BEGIN

// Reads (into `oldp`, `*oldlenp` bytes at most) or writes the system value
// called `name`; 0 on success, -1 on failure.
int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

NHC_EXTERN_C_END
