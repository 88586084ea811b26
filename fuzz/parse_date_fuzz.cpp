// parseDate on any text. A date it reads, written back as date text, reads
// again as the same instant cut to whole seconds.
#include "calendar/dates.h"

#include <cstdint>
#include <cstdlib>

using namespace nh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto date = calendar::parseDate(text);
    if (!date) return 0;
    const auto written = calendar::dateText(*date);
    const std::string_view view = written.view();
    if (view.empty() || view.back() != 'Z') std::abort();
    // Years outside 0000..9999 carry a sign, which the reader does not take.
    if (view.front() == '-' || view.front() == '+') return 0;
    const auto again = calendar::parseDate(view);
    if (!again || *again != std::chrono::floor<std::chrono::seconds>(*date)) std::abort();
    return 0;
}
