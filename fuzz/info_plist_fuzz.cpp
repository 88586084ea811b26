// The Info.plist reader on any bytes (XML or binary property lists): the
// keys the helper reads give a value or none, nothing else happens, and no
// input takes long: an input that costs more than a second of this thread's
// processor time (a list that expands to gigabytes, a run of entities that
// libplist unescapes in quadratic time) is a failure, not only one that
// crashes. Processor time, not the clock's: a loaded machine that leaves the
// fuzzer waiting for a processor makes no input fail.
#include "platform/sim/apps/info_plist.h"

#include <cstdint>
#include <ctime>

using namespace nh;

namespace {

// The processor time this thread has used, in nanoseconds.
std::int64_t threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int64_t started = threadCpuNanoseconds();
    {
        const auto plist = sim::InfoPlist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        if (plist) {
            for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleIconFile"}) {
                plist->value(key);
                plist->text(key);
            }
        }
    }
    if (threadCpuNanoseconds() - started > 1'000'000'000) __builtin_trap();
    return 0;
}
