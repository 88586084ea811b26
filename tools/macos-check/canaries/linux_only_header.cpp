// Must not compile: Darwin has no <sys/epoll.h> (it has kqueue).
#include <sys/epoll.h>

int makePoller() { return epoll_create1(0); }
