#pragma once

#include "platform/audio.h"

#include <map>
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

    // "size", "list <bytes>", "piri <object> <bytes>", "ppid ...", "pbid <object>", "path <pid> <bytes>".
    std::vector<std::string> calls;

    AudioStatus propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) override;
    AudioStatus propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) override;
    AudioStatus stringProperty(AudioObjectId object, AudioSelector selector,
                               std::optional<std::string>& text) override;
    int processPath(std::int32_t pid, std::span<char> buffer) override;
};

}  // namespace nh::test
