#pragma once

// libproc, as far as the macOS backend uses it (see check_macros.h).

#include "check_macros.h"

#include <stdint.h>

NHC_EXTERN_C_BEGIN

// 4 × MAXPATHLEN (1024).
#define PROC_PIDPATHINFO_MAXSIZE 4096

// Writes the executable path of process `pid`, NUL-terminated, into
// `buffer`; returns its length, or 0 or less on failure.
int proc_pidpath(int pid, void* buffer, uint32_t buffersize) NHC_INTRODUCED(10.5);

NHC_EXTERN_C_END
