#include "platform/sim/system/system.h"

namespace nh::sim {

OsVersion worldOsVersion(const World& world) {
    const json::object system = world.systemJson();
    if (const json::value* text = system.if_contains("macOS"); text && text->is_string()) {
        if (auto parsed = parseOsVersion(text->get_string())) return *parsed;
    }
    return OsVersion{15, 0, 0};
}

OsVersion SimSystem::osVersion() {
    if (!version_) version_ = worldOsVersion(world_);
    return *version_;
}

}  // namespace nh::sim
