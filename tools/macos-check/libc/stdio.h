// Debian's <stdio.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_STDIO_H
#define NHC_LIBC_STDIO_H
#include_next <stdio.h>
#undef renameat2
#undef fopencookie
#pragma GCC poison renameat2 fopencookie
#endif
