#include "platform/macos/backends.h"
#include "platform/platform.h"

namespace nh {

Platform& nativePlatform() {
    // Start-up asks for the platform before anything else: standard error is
    // given up first, before any framework is used; then the event store is
    // made, first of the process-wide state.
    static const bool quiet = (macos::discardStandardError(), true);
    (void)quiet;
    // No run loop drains a pool yet: what the frameworks autorelease while
    // the backends are made (the event store's first objects) goes here.
    Platform* made = nullptr;
    @autoreleasepool {
        static Platform platform{macos::mainLoop(),  macos::operatingSystem(), macos::eventStore(),
                                 macos::bundles(),   macos::audio(),           macos::workspace(),
                                 macos::images(),    macos::accessibility(),   macos::colors()};
        made = &platform;
    }
    return *made;
}

}  // namespace nh
