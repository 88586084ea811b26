// Debian's <sys/stat.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_SYS_STAT_H
#define NHC_LIBC_SYS_STAT_H
#include_next <sys/stat.h>
#undef statx
#pragma GCC poison statx
#endif
