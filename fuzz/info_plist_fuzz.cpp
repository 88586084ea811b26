// The Info.plist reader on any bytes (XML or binary property lists): the
// keys the helper reads give a value or none, nothing else happens, and no
// input takes long: an input that costs more than a second (a list that
// expands to gigabytes, a run of entities that libplist unescapes in
// quadratic time) is a failure, not only one that crashes.
#include "platform/sim/apps/info_plist.h"

#include <chrono>
#include <cstdint>

using namespace nh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto started = std::chrono::steady_clock::now();
    {
        const auto plist = sim::InfoPlist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        if (plist) {
            for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleIconFile"}) {
                plist->value(key);
                plist->text(key);
            }
        }
    }
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(1)) __builtin_trap();
    return 0;
}
