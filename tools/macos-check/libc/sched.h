// Debian's <sched.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_SCHED_H
#define NHC_LIBC_SCHED_H
#include_next <sched.h>
#undef sched_getaffinity
#undef sched_setaffinity
#pragma GCC poison sched_getaffinity sched_setaffinity
#endif
