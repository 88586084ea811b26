#pragma once

#include "platform/audio.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nh::test {

// The audio system and process table as plain data. A property that is not
// set fails to read; every call is logged.
struct FakeAudio : Audio {
    static constexpr AudioStatus kFailure = -50;

    struct Process {
        std::optional<std::uint32_t> input;
        std::optional<std::int32_t> pid;
        // Unset: the read fails; set to none: it succeeds with no string.
        std::optional<std::optional<std::string>> bundleId;
    };

    // The process list: its ids, and what the size query says instead of
    // four bytes per id when `listSize` is set.
    std::vector<AudioObjectId> list;
    std::optional<std::uint32_t> listSize;
    bool failSize = false;
    bool failList = false;
    std::map<AudioObjectId, Process> processes;
    // Executable paths by pid, as raw bytes.
    std::map<std::int32_t, std::string> paths;

    // The default input device; unset, its read fails.
    std::optional<AudioObjectId> defaultInputDevice;
    // Whether each device runs somewhere; a device not listed fails the read.
    std::map<AudioObjectId, std::uint32_t> runningSomewhere;
    // The objects that refuse listeners (kAudioSystemObject: the default
    // device's listener).
    std::set<AudioObjectId> refusingListeners;

    struct Listener {
        AudioObjectId object;
        AudioSelector selector;
        std::function<void()> onChange;
    };
    std::map<AudioListenerId, Listener> listeners;
    AudioListenerId nextListener = 1;

    // Calls the listeners of `selector` of `object`, as the platform does
    // after it changed.
    void changed(AudioObjectId object, AudioSelector selector);
    // "<object> dIn " and "<object> gone" of every listener, in the order added.
    std::vector<std::string> listening() const;

    // "size", "list <bytes>", "piri <object> <bytes>", "ppid ...", "pbid <object>", "path <pid> <bytes>",
    // "dIn", "gone <object>".
    std::vector<std::string> calls;

    AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) override;
    AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) override;
    AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                               std::optional<std::string>& text) override;
    int processPath(std::int32_t pid, std::span<char> buffer) override;
    AudioStatus addPropertyListener(AudioObjectId object, AudioSelector selector, std::function<void()> onChange,
                                    AudioListenerId& listener) override;
    AudioStatus removePropertyListener(AudioListenerId listener) override;
};

}  // namespace nh::test
