// Debian's <sys/mman.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_SYS_MMAN_H
#define NHC_LIBC_SYS_MMAN_H
#include_next <sys/mman.h>
#undef mremap
#undef memfd_create
#undef MAP_POPULATE
#pragma GCC poison mremap memfd_create MAP_POPULATE
#endif
