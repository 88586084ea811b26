#include "platform/sim/sim_system.h"

namespace nh::sim {

OsVersion SimSystem::osVersion() {
    if (!version_) {
        version_ = OsVersion{15, 0, 0};
        const json::object system = world_.systemJson();
        if (const json::value* text = system.if_contains("macOS"); text && text->is_string()) {
            if (auto parsed = parseOsVersion(text->get_string())) version_ = parsed;
        }
    }
    return *version_;
}

}  // namespace nh::sim
