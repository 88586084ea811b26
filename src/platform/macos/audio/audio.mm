#include "platform/macos/backends.h"
#include "platform/macos/text.h"

#include <CoreAudio/CoreAudio.h>
#include <libproc.h>

#include <algorithm>
#include <cstdint>

namespace nh::macos {
namespace {

static_assert(sizeof(AudioObjectId) == sizeof(AudioObjectID) && sizeof(AudioStatus) == sizeof(OSStatus));
static_assert(kAudioSystemObject == kAudioObjectSystemObject);
// The selectors the logic passes are the platform's own; the process
// properties first exist in macOS 14.2, and the logic reads them only there.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunguarded-availability"
#pragma clang diagnostic ignored "-Wunguarded-availability-new"
static_assert(kAudioProcessObjectList == kAudioHardwarePropertyProcessObjectList);
static_assert(kAudioProcessIsRunningInput == kAudioProcessPropertyIsRunningInput);
static_assert(kAudioProcessPid == kAudioProcessPropertyPID);
static_assert(kAudioProcessBundleId == kAudioProcessPropertyBundleID);
#pragma clang diagnostic pop

// Every read is of the global scope and the main element.
AudioObjectPropertyAddress addressOf(AudioSelector selector) {
    return AudioObjectPropertyAddress{selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
}

class MacAudio final : public Audio {
public:
    AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) override {
        const AudioObjectPropertyAddress address = addressOf(selector);
        UInt32 bytes = 0;
        const OSStatus status = AudioObjectGetPropertyDataSize(object, &address, 0, nullptr, &bytes);
        if (status == 0) size = bytes;
        return status;
    }

    AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) override {
        const AudioObjectPropertyAddress address = addressOf(selector);
        UInt32 size = static_cast<UInt32>(std::min<std::size_t>(data.size(), UINT32_MAX));
        return AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, data.data());
    }

    AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                               std::optional<std::string>& text) override {
        const AudioObjectPropertyAddress address = addressOf(selector);
        CFStringRef string = nullptr;
        UInt32 size = sizeof(string);
        const OSStatus status = AudioObjectGetPropertyData(object, &address, 0, nullptr, &size, &string);
        if (status == 0 && string) {
            text = utf8((__bridge NSString*)string);
            CFRelease(string);  // the caller owns the string it is given
        }
        return status;
    }

    int processPath(std::int32_t pid, std::span<char> buffer) override {
        return proc_pidpath(pid, buffer.data(), static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), UINT32_MAX)));
    }
};

}  // namespace

Audio& audio() {
    static MacAudio audio;
    return audio;
}

}  // namespace nh::macos
