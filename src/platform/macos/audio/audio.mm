#include "platform/macos/backends.h"

#include "base/guarded.h"
#include "platform/macos/text.h"

#include <CoreAudio/CoreAudio.h>
#include <dispatch/dispatch.h>
#include <libproc.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace nh::macos {
namespace {

static_assert(sizeof(AudioObjectId) == sizeof(AudioObjectID) && sizeof(AudioStatus) == sizeof(OSStatus));
static_assert(kAudioSystemObject == kAudioObjectSystemObject && kAudioUnknownObject == kAudioObjectUnknown);
static_assert(kAudioDefaultInputDevice == kAudioHardwarePropertyDefaultInputDevice);
static_assert(kAudioDeviceIsRunningSomewhere == kAudioDevicePropertyDeviceIsRunningSomewhere);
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

    AudioStatus addPropertyListener(AudioObjectId object, AudioSelector selector, std::function<void()> onChange,
                                    AudioListenerId& listener) override {
        const AudioObjectPropertyAddress address = addressOf(selector);
        // The audio system calls the block on the main queue, where the
        // helper's state lives; one it queued before the listener was
        // removed finds it removed and does nothing.
        auto callback = std::make_shared<Callback>(Callback{std::move(onChange), false});
        AudioObjectPropertyListenerBlock block = ^(UInt32, const AudioObjectPropertyAddress*) {
          if (callback->removed) return;
          @autoreleasepool {
              runGuarded(callback->onChange);
          }
        };
        const OSStatus status = AudioObjectAddPropertyListenerBlock(object, &address, dispatch_get_main_queue(), block);
        if (status != 0) return status;
        listener = nextListener_++;
        listeners_.emplace(listener, Registered{object, selector, block, std::move(callback)});
        return 0;
    }

    AudioStatus removePropertyListener(AudioListenerId listener) override {
        const auto found = listeners_.find(listener);
        if (found == listeners_.end()) return kAudioHardwareBadObjectError;
        Registered& registered = found->second;
        registered.callback->removed = true;
        const AudioObjectPropertyAddress address = addressOf(registered.selector);
        const OSStatus status =
            AudioObjectRemovePropertyListenerBlock(registered.object, &address, dispatch_get_main_queue(), registered.block);
        listeners_.erase(found);
        return status;
    }

private:
    // What a listener calls; main thread only.
    struct Callback {
        std::function<void()> onChange;
        bool removed;
    };
    // A listener as the audio system knows it: removing it takes the same
    // object, address, queue and block.
    struct Registered {
        AudioObjectId object;
        AudioSelector selector;
        AudioObjectPropertyListenerBlock block;
        std::shared_ptr<Callback> callback;
    };
    std::map<AudioListenerId, Registered> listeners_;  // main thread only
    AudioListenerId nextListener_ = 1;
};

}  // namespace

Audio& audio() {
    static MacAudio audio;
    return audio;
}

}  // namespace nh::macos
