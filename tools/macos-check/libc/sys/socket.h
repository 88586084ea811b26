// Debian's <sys/socket.h> without what Darwin's lacks (see README).
#ifndef NHC_LIBC_SYS_SOCKET_H
#define NHC_LIBC_SYS_SOCKET_H
#include_next <sys/socket.h>
#undef accept4
#undef MSG_NOSIGNAL
#undef SOCK_CLOEXEC
#undef SOCK_NONBLOCK
#undef recvmmsg
#undef sendmmsg
#pragma GCC poison accept4 MSG_NOSIGNAL SOCK_CLOEXEC SOCK_NONBLOCK recvmmsg sendmmsg
#endif
