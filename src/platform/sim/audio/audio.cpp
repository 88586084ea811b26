#include "platform/sim/audio/audio.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace nh::sim {
namespace {

// The audio system's own failure codes, as its callers would see them.
constexpr AudioStatus kBadObject = static_cast<AudioStatus>(fourCharCode("!obj"));
constexpr AudioStatus kUnknownProperty = static_cast<AudioStatus>(fourCharCode("who?"));
constexpr AudioStatus kBadPropertySize = static_cast<AudioStatus>(fourCharCode("!siz"));
constexpr AudioStatus kUnspecified = static_cast<AudioStatus>(fourCharCode("what"));

// A whole JSON number within [lo, hi]; JSON booleans count as 1 and 0 when
// `booleans` is set.
std::optional<std::int64_t> integer(const json::value* v, std::int64_t lo, std::int64_t hi, bool booleans = false) {
    if (!v) return std::nullopt;
    if (booleans && v->is_bool()) return v->get_bool() ? 1 : 0;
    if (!v->is_number()) return std::nullopt;
    json::error_code ec;
    const auto n = v->to_number<std::int64_t>(ec);
    if (ec || n < lo || n > hi) return std::nullopt;
    return n;
}

bool flag(const json::object& audio, std::string_view key) {
    const json::value* v = audio.if_contains(key);
    return v && v->is_bool() && v->get_bool();
}

// system.json's "audio", or the empty object.
json::object audioOf(const World& world) {
    json::object system = world.systemJson();
    if (json::value* audio = system.if_contains("audio"); audio && audio->is_object())
        return std::move(audio->get_object());
    return {};
}

// A process entry's object id: from 2 up, as 0 is no object and 1 the system.
std::optional<AudioObjectId> objectIdOf(const json::value& process) {
    if (!process.is_object()) return std::nullopt;
    const auto id = integer(process.get_object().if_contains("object"), 2, std::numeric_limits<AudioObjectId>::max());
    if (!id) return std::nullopt;
    return static_cast<AudioObjectId>(*id);
}

// The ids of the audio system's process objects, in the order listed;
// entries without a usable id are no objects of the audio system.
std::vector<AudioObjectId> processIds(const json::object& audio) {
    std::vector<AudioObjectId> ids;
    const json::value* list = audio.if_contains("processes");
    if (!list || !list->is_array()) return ids;
    for (const json::value& process : list->get_array())
        if (auto id = objectIdOf(process)) ids.push_back(*id);
    return ids;
}

// The first process entry with this object id.
const json::object* processOf(const json::object& audio, AudioObjectId object) {
    const json::value* list = audio.if_contains("processes");
    if (!list || !list->is_array()) return nullptr;
    for (const json::value& process : list->get_array())
        if (objectIdOf(process) == object) return &process.get_object();
    return nullptr;
}

AudioStatus writeU32(std::span<std::byte> data, std::uint32_t value) {
    if (data.size() < sizeof value) return kBadPropertySize;
    std::memcpy(data.data(), &value, sizeof value);
    return 0;
}

}  // namespace

AudioStatus SimAudio::propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) {
    const json::object audio = audioOf(world_);
    if (object == kAudioSystemObject) {
        if (selector != kAudioProcessObjectList) return kUnknownProperty;
        if (flag(audio, "failSize")) return kUnspecified;
        if (auto bytes = integer(audio.if_contains("sizeBytes"), 0, std::numeric_limits<std::uint32_t>::max())) {
            size = static_cast<std::uint32_t>(*bytes);
        } else {
            size = static_cast<std::uint32_t>(processIds(audio).size() * sizeof(AudioObjectId));
        }
        return 0;
    }
    if (!processOf(audio, object)) return kBadObject;
    if (selector == kAudioProcessIsRunningInput || selector == kAudioProcessPid) {
        size = 4;
    } else if (selector == kAudioProcessBundleId) {
        size = sizeof(void*);  // one string reference
    } else {
        return kUnknownProperty;
    }
    return 0;
}

AudioStatus SimAudio::propertyData(AudioObjectId object, AudioSelector selector, std::span<std::byte> data) {
    const json::object audio = audioOf(world_);
    if (object == kAudioSystemObject) {
        if (selector != kAudioProcessObjectList) return kUnknownProperty;
        if (flag(audio, "failList")) return kUnspecified;
        // Only the objects that exist are filled, as many as the buffer holds.
        const std::vector<AudioObjectId> ids = processIds(audio);
        const std::size_t n = std::min(ids.size(), data.size() / sizeof(AudioObjectId));
        std::memcpy(data.data(), ids.data(), n * sizeof(AudioObjectId));
        return 0;
    }
    const json::object* process = processOf(audio, object);
    if (!process) return kBadObject;
    if (selector == kAudioProcessIsRunningInput) {
        const auto input = integer(process->if_contains("input"), 0, std::numeric_limits<std::uint32_t>::max(), true);
        if (!input) return kUnknownProperty;
        return writeU32(data, static_cast<std::uint32_t>(*input));
    }
    if (selector == kAudioProcessPid) {
        const auto pid = integer(process->if_contains("pid"), std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
        if (!pid) return kUnknownProperty;
        return writeU32(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(*pid)));
    }
    return kUnknownProperty;
}

AudioStatus SimAudio::stringProperty(AudioObjectId object, AudioSelector selector, std::optional<std::string>& text) {
    const json::object audio = audioOf(world_);
    const json::object* process = object == kAudioSystemObject ? nullptr : processOf(audio, object);
    if (!process) return kBadObject;
    if (selector != kAudioProcessBundleId) return kUnknownProperty;
    const json::value* id = process->if_contains("bundleId");
    if (!id || !(id->is_string() || id->is_null())) return kUnknownProperty;
    if (id->is_string()) text = std::string(id->get_string());
    return 0;
}

int SimAudio::processPath(std::int32_t pid, std::span<char> buffer) {
    const json::object system = world_.systemJson();
    const json::value* pids = system.if_contains("pids");
    if (!pids || !pids->is_object()) return 0;
    const json::value* path = pids->get_object().if_contains(std::to_string(pid));
    if (!path || !path->is_string()) return 0;
    const json::string& text = path->get_string();
    if (text.size() + 1 > buffer.size()) return 0;
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

}  // namespace nh::sim
