// Darwin has no <sys/eventfd.h>: this header stands for its absence (see README).
#error "<sys/eventfd.h> is Linux-only: Darwin has no such header"
