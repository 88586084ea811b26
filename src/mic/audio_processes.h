#pragma once

#include "platform/audio.h"

#include <vector>

namespace nh {

// The audio system's process objects, in its order: one size query, then one
// read into a zero-filled list of size / 4 ids. Ids the read did not fill (a
// list that shrank in between) stay 0. Empty when either call fails, never a
// partial list.
std::vector<AudioObjectId> audioProcesses(Audio& audio);

}  // namespace nh
