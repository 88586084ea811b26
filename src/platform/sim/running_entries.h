#pragma once

#include "platform/sim/world.h"

#include <cstdint>
#include <optional>

namespace nh::sim {

// system.json "running": the running applications in running order, each an
// object {"bundleId": <string or null>, "pid": <integer>, "windows": ...}.
// An entry that is not an object or has no pid that fits a process id is
// not a running application.

// The process id of one entry, or none.
std::optional<std::int32_t> entryPid(const json::value& entry);

// The entries of "running", or none when there is no such array.
const json::array* runningEntries(const json::object& system);

}  // namespace nh::sim
