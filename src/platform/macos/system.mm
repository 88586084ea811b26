#include "platform/macos/backends.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

namespace nh::macos {
namespace {

class MacSystem final : public System {
public:
    OsVersion osVersion() override {
        const NSOperatingSystemVersion version = [NSProcessInfo processInfo].operatingSystemVersion;
        return OsVersion{static_cast<int>(version.majorVersion), static_cast<int>(version.minorVersion),
                         static_cast<int>(version.patchVersion)};
    }

    void prohibitActivation() override {
        @autoreleasepool {
            // Creating the shared application is all that is done with it: it
            // is never run, finished launching or given a delegate.
            [[NSApplication sharedApplication] setActivationPolicy:NSApplicationActivationPolicyProhibited];
        }
    }
};

}  // namespace

System& operatingSystem() {
    static MacSystem system;
    return system;
}

}  // namespace nh::macos
