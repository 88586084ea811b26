// Debian's <stdlib.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_STDLIB_H
#define NHC_LIBC_STDLIB_H
#include_next <stdlib.h>
#undef secure_getenv
#pragma GCC poison secure_getenv
#endif
