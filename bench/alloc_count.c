/* Counts the heap allocations of a program: loaded with LD_PRELOAD, it
 * stands in for malloc and its relatives, counts each allocation, and when
 * the program ends (by exit, or by _exit, which the helper uses) writes the
 * count as a line of text to the file named by ALLOC_COUNT_FILE. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

static atomic_ulong allocations;

void* malloc(size_t n) {
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) {
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) {
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t align, size_t n) {
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

static void writeCount(void) {
    const char* path = getenv("ALLOC_COUNT_FILE");
    if (!path) return;
    char text[32];
    const int len = snprintf(text, sizeof text, "%lu\n", atomic_load(&allocations));
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (write(fd, text, (size_t)len) < 0) { /* nothing to do */ }
    close(fd);
}

void _exit(int status) {
    writeCount();
    syscall(SYS_exit_group, status);
    for (;;) {}
}

__attribute__((destructor)) static void atEnd(void) { writeCount(); }
