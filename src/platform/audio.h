#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nh {

// An object of the audio system, and the result of one of its property calls:
// 0 on success, anything else a failure.
using AudioObjectId = std::uint32_t;
using AudioSelector = std::uint32_t;
using AudioStatus = std::int32_t;

// A four-character code: the four ASCII characters packed into 32 bits, the
// first in the most significant byte.
constexpr std::uint32_t fourCharCode(std::string_view code) {
    std::uint32_t value = 0;
    for (char c : code.substr(0, 4)) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// No object; the system object, which holds the list of process objects
// and names the default devices.
inline constexpr AudioObjectId kAudioUnknownObject = 0;
inline constexpr AudioObjectId kAudioSystemObject = 1;

// The properties the microphone watcher reads.
inline constexpr AudioSelector kAudioProcessObjectList = fourCharCode("prs#");  // array of object ids
inline constexpr AudioSelector kAudioProcessIsRunningInput = fourCharCode("piri");  // unsigned 32-bit
inline constexpr AudioSelector kAudioProcessPid = fourCharCode("ppid");  // signed 32-bit
inline constexpr AudioSelector kAudioProcessBundleId = fourCharCode("pbid");  // a string

// The properties the input watcher reads and listens to: on the system
// object, the default input device (an object id, kAudioUnknownObject when
// there is none); on a device, whether any process runs it (unsigned 32-bit,
// non-zero while one does).
inline constexpr AudioSelector kAudioDefaultInputDevice = fourCharCode("dIn ");
inline constexpr AudioSelector kAudioDeviceIsRunningSomewhere = fourCharCode("gone");

// A listener registered with Audio::addPropertyListener.
using AudioListenerId = std::uint64_t;

// The audio system's object properties and the process table. Every property
// call reads in the global scope and the main element, with no qualifier.
class Audio {
public:
    virtual ~Audio() = default;

    // The byte size of a property's value, written to `size` on success.
    virtual AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) = 0;

    // Reads a property's value into `data`, offering all of its bytes. A value
    // smaller than the buffer leaves the bytes behind it as they were; the
    // byte count the call writes back is of no use to anyone and not returned.
    virtual AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) = 0;

    // Reads a property whose value is a string object that the caller owns
    // (the process's bundle identifier). The backend copies its text as UTF-8
    // into `text` and releases the object at once, so no platform reference
    // ever reaches the logic; `text` stays none when the call succeeds with
    // no object.
    virtual AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                                       std::optional<std::string>& text) = 0;

    // The executable path of a process: fills `buffer` with the path and a
    // NUL, and returns its length, or 0 or less when there is no such process
    // or the path does not fit.
    virtual int processPath(std::int32_t pid, std::span<char> buffer) = 0;

    // Has `onChange` called on the main thread after the property `selector`
    // of `object` changes, until the listener is removed: the platform
    // notifies it, nobody polls. A call may come when nothing changed (the
    // platform says a property may have changed), so the callee reads the
    // property again. On success `listener` names it for removal.
    virtual AudioStatus addPropertyListener(AudioObjectId object, AudioSelector selector,
                                            std::function<void()> onChange, AudioListenerId& listener) = 0;
    // Removes a listener; its callback is not called after this returns.
    virtual AudioStatus removePropertyListener(AudioListenerId listener) = 0;
};

}  // namespace nh
