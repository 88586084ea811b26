// Debian's <poll.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_POLL_H
#define NHC_LIBC_POLL_H
#include_next <poll.h>
#undef ppoll
#pragma GCC poison ppoll
#endif
