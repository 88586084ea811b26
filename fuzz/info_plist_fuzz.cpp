// The Info.plist reader on any bytes (XML or binary property lists): the
// keys the helper reads give a value or none, and nothing else happens.
#include "platform/sim/apps/info_plist.h"

#include <cstdint>

using namespace nh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto plist = sim::InfoPlist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!plist) return 0;
    for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleIconFile"}) {
        plist->value(key);
        plist->text(key);
    }
    return 0;
}
