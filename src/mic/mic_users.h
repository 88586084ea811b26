#pragma once

#include "core/message.h"
#include "mic/owning_app.h"
#include "platform/audio.h"
#include "platform/bundles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nh {

// A process that runs audio input at this moment.
struct MicUser {
    std::int32_t pid = -1;                  // -1 when it cannot be read
    std::optional<std::string> bundleId;    // as the audio system reports it
    std::optional<std::string> path;        // its executable
    std::optional<OwningApp> app;           // the application that owns the executable
    bool operator==(const MicUser&) const = default;
};

// Every audio process object whose input flag is set, in the audio system's
// order; nothing else is filtered out.
std::vector<MicUser> micUsers(Audio& audio, Bundles& bundles);

// {"pid", "bundleId", "path", "appId", "appName", "appPath"}: all six always
// present, a missing value as null.
json::object micUserRecord(const MicUser& user);

}  // namespace nh
