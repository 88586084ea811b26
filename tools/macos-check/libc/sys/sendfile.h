// Darwin has no <sys/sendfile.h>: this header stands for its absence (see README).
#error "<sys/sendfile.h> is Linux-only: Darwin has no such header"
