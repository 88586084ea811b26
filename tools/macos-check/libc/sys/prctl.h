// Darwin has no <sys/prctl.h>: this header stands for its absence (see README).
#error "<sys/prctl.h> is Linux-only: Darwin has no such header"
