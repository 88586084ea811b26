#pragma once

#include "platform/audio.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nh::mic {

// Reads of the audio system and the process table. None reports an error: a
// failed read gives its fixed fallback.

// The audio system's process objects, in its order: one size query, then one
// read into a zero-filled list of size / 4 ids. Ids the read did not fill (a
// list that shrank in between) stay 0. Empty when either call fails or the
// size is of more than 2^18 ids (a megabyte: no real system comes near it, and
// a hostile size is never allocated), never a partial list.
std::vector<AudioObjectId> audioProcesses(Audio& audio);

// An unsigned 32-bit property of an object, or 0 when the read fails (so a
// failure and a value of 0 look alike).
std::uint32_t unsignedProperty(Audio& audio, AudioObjectId object, AudioSelector selector);

// The process id of a process object, or -1 when the read fails.
std::int32_t processPid(Audio& audio, AudioObjectId object);

// The bundle identifier the audio system reports for a process object, or
// none when the read fails, gives no string, or gives the empty string.
std::optional<std::string> processBundleId(Audio& audio, AudioObjectId object);

// The default input device, or kAudioUnknownObject when there is none or the
// read fails.
AudioObjectId defaultInputDevice(Audio& audio);

// The executable path of a process, or none when it has exited or the pid is
// no process (-1 included). Bytes that are not UTF-8 become U+FFFD.
std::optional<std::string> executablePath(Audio& audio, std::int32_t pid);

}  // namespace nh::mic
