#include "mic/path_of.h"

#include "base/utf8.h"

#include <array>
#include <cstring>

namespace nh {

// The largest path the process table gives.
constexpr std::size_t kMaxProcessPath = 4096;

std::optional<std::string> pathOf(Audio& audio, std::int32_t pid) {
    std::array<char, kMaxProcessPath> buffer{};
    if (audio.processPath(pid, buffer) <= 0) return std::nullopt;
    // The path ends at the first NUL, or at the buffer's end should a
    // misbehaving call leave none.
    const std::size_t length = strnlen(buffer.data(), buffer.size());
    return utf8WithReplacement(std::string_view(buffer.data(), length));
}

}  // namespace nh
