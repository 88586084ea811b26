#include "platform/macos/backends.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <fcntl.h>
#include <unistd.h>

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

void discardStandardError() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // With standard error closed, /dev/null takes its place by itself.
    if (null != STDERR_FILENO) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

System& operatingSystem() {
    static MacSystem system;
    return system;
}

}  // namespace nh::macos
