// Debian's <sys/random.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_SYS_RANDOM_H
#define NHC_LIBC_SYS_RANDOM_H
#include_next <sys/random.h>
#undef getrandom
#pragma GCC poison getrandom
#endif
