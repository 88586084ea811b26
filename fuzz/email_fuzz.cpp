// email on any participant URL: the address is valid UTF-8, and a URL
// without percent signs gives what follows its scheme unchanged.
#include "base/utf8.h"
#include "calendar/records.h"

#include <cstdint>
#include <cstdlib>

using namespace nh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const auto address = calendar::email(url);
    if (!address) return 0;
    if (!isValidUtf8(*address) || address->size() > url.size() - 7) std::abort();
    if (url.find('%') == std::string_view::npos && *address != url.substr(7)) std::abort();
    return 0;
}
