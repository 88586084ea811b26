// Darwin has no <sys/timerfd.h>: this header stands for its absence (see README).
#error "<sys/timerfd.h> is Linux-only: Darwin has no such header"
