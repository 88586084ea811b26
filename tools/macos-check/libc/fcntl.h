// Debian's <fcntl.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_FCNTL_H
#define NHC_LIBC_FCNTL_H
#include_next <fcntl.h>
#undef O_PATH
#undef O_TMPFILE
#undef O_DIRECT
#undef O_NOATIME
#undef fallocate
#undef sync_file_range
#undef posix_fallocate
#undef F_SETPIPE_SZ
#undef F_GETPIPE_SZ
#pragma GCC poison O_PATH O_TMPFILE O_DIRECT O_NOATIME fallocate sync_file_range posix_fallocate F_SETPIPE_SZ F_GETPIPE_SZ
#endif
