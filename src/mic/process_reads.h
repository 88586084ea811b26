#pragma once

#include "platform/audio.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nh {

// Reads of one audio process object. None reports an error: a failed read
// gives its fixed fallback.

// An unsigned 32-bit property, or 0 when the read fails (so a failure and a
// value of 0 look alike).
std::uint32_t u32(Audio& audio, AudioObjectId object, AudioSelector selector);

// The process id, or -1 when the read fails.
std::int32_t pidOf(Audio& audio, AudioObjectId object);

// The bundle identifier the audio system reports, or none when the read
// fails, gives no string, or gives the empty string.
std::optional<std::string> bundleOf(Audio& audio, AudioObjectId object);

}  // namespace nh
