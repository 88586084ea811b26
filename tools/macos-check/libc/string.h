// Debian's <string.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_STRING_H
#define NHC_LIBC_STRING_H
#include_next <string.h>
#undef memrchr
#undef rawmemchr
#undef mempcpy
#undef strchrnul
#pragma GCC poison memrchr rawmemchr mempcpy strchrnul
#endif
