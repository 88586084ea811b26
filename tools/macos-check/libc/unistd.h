// Debian's <unistd.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_UNISTD_H
#define NHC_LIBC_UNISTD_H
#include_next <unistd.h>
#undef pipe2
#undef dup3
#undef gettid
#undef syncfs
#undef execvpe
#undef get_current_dir_name
#pragma GCC poison pipe2 dup3 gettid syncfs execvpe get_current_dir_name
#endif
