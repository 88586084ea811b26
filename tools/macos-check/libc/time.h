// Debian's <time.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_TIME_H
#define NHC_LIBC_TIME_H
#include_next <time.h>
#undef CLOCK_BOOTTIME
#undef timer_create
#undef timer_settime
#pragma GCC poison CLOCK_BOOTTIME timer_create timer_settime
#endif
