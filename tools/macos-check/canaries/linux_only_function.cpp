// Must not compile: pipe2 is declared by glibc and missing from Darwin's C
// library, so a Mac's build fails on it.
#include <fcntl.h>
#include <unistd.h>

int openPipe(int ends[2]) { return pipe2(ends, O_CLOEXEC); }
