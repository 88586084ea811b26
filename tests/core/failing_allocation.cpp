#include "core/failing_allocation.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NH_SANITIZED 1
#endif
#endif

namespace nh::test {
namespace {

thread_local std::size_t countdown = 0;  // allocations left until the one that fails; 0: none
thread_local bool failed = false;

}  // namespace

bool canFailAllocations() {
#ifdef NH_SANITIZED
    return false;
#else
    return true;
#endif
}

void failAllocation(std::size_t n) {
    countdown = n;
    failed = false;
}

bool allocationFailed() { return failed; }

#ifndef NH_SANITIZED
namespace {

void* allocate(std::size_t n) {
    if (countdown > 0 && --countdown == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace
#endif

}  // namespace nh::test

#ifndef NH_SANITIZED
// Every operator new of the unit tests goes through the countdown; the
// aligned forms and the nothrow forms are left to the library, which builds
// them on these or on aligned_alloc.
void* operator new(std::size_t n) { return nh::test::allocate(n); }
void* operator new[](std::size_t n) { return nh::test::allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
