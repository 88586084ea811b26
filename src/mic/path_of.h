#pragma once

#include "platform/audio.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nh {

// The executable path of a process, or none when it has exited or the pid is
// no process (-1 included). Bytes that are not UTF-8 become U+FFFD.
std::optional<std::string> pathOf(Audio& audio, std::int32_t pid);

}  // namespace nh
