#include "platform/macos/backends.h"
#include "platform/macos/text.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <fcntl.h>
#include <unistd.h>

namespace nh::macos {
namespace {

// An activity of NSProcessInfo, ended when destroyed.
class MacActivity final : public ProcessActivity {
public:
    explicit MacActivity(id<NSObject> token) : token_(token) {}
    ~MacActivity() override { [[NSProcessInfo processInfo] endActivity:token_]; }
    MacActivity(const MacActivity&) = delete;
    MacActivity& operator=(const MacActivity&) = delete;

private:
    id<NSObject> token_;
};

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

    std::unique_ptr<ProcessActivity> beginActivity(std::string_view reason) override {
        // A user-initiated activity keeps the process out of App Nap, so its
        // timers are neither delayed nor coalesced; idle sleep of the machine
        // stays allowed, and the activity does not keep the process from
        // being ended at logout. Not latency-critical: a tick a second needs
        // no more than ordinary timer precision.
        constexpr NSActivityOptions options = NSActivityUserInitiatedAllowingIdleSystemSleep &
                                              ~(NSActivitySuddenTerminationDisabled |
                                                NSActivityAutomaticTerminationDisabled);
        NSString* text = nsString(reason) ?: @"";
        return std::make_unique<MacActivity>([[NSProcessInfo processInfo] beginActivityWithOptions:options
                                                                                            reason:text]);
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
