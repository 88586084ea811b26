#include "platform/macos/backends.h"
#include "platform/platform.h"

namespace nh {

Platform& nativePlatform() {
    // The event store is made here, first of the process-wide state, as
    // start-up asks for the platform before anything else.
    static Platform platform{macos::mainLoop(),  macos::operatingSystem(), macos::eventStore(),
                             macos::bundles(),   macos::audio(),           macos::workspace(),
                             macos::images(),    macos::accessibility(),   macos::colors()};
    return platform;
}

}  // namespace nh
