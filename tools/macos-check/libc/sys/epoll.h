// Darwin has no <sys/epoll.h>: this header stands for its absence (see README).
#error "<sys/epoll.h> is Linux-only: Darwin has no such header"
