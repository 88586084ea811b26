// Darwin has no <malloc.h>: this header stands for its absence (see README).
#error "<malloc.h> is Linux-only: Darwin has no such header"
