#pragma once

#include "core/helper.h"
#include "mic/mic_users.h"

#include <string>
#include <vector>

namespace nh {

// The users sorted by pid, signed (so -1 comes first), keeping the audio
// system's order among equal pids.
void sortByPid(std::vector<MicUser>& users);

// The change signature of a sorted list: its pids in decimal, joined by ",".
std::string micSignature(const std::vector<MicUser>& users);

// One poll: pushes {"push": "mic.changed", "processes": [...]} with the sorted
// list when its signature differs from `lastMic` (or there is none), after
// recording the new signature in `lastMic`. Ends the process first when the
// host has closed the output (Helper::endIfOutputClosed).
void micTick(Helper& helper);

}  // namespace nh
