// Darwin has no <sys/inotify.h>: this header stands for its absence (see README).
#error "<sys/inotify.h> is Linux-only: Darwin has no such header"
