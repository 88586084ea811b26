// Darwin has no <sys/signalfd.h>: this header stands for its absence (see README).
#error "<sys/signalfd.h> is Linux-only: Darwin has no such header"
