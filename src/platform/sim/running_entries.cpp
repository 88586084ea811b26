#include "platform/sim/running_entries.h"

namespace nh::sim {

std::optional<std::int32_t> entryPid(const json::value& entry) {
    const json::object* object = entry.if_object();
    const json::value* pid = object ? object->if_contains("pid") : nullptr;
    if (!pid || !pid->is_int64()) return std::nullopt;
    const std::int64_t value = pid->get_int64();
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

const json::array* runningEntries(const json::object& system) {
    const json::value* running = system.if_contains("running");
    return running ? running->if_array() : nullptr;
}

}  // namespace nh::sim
