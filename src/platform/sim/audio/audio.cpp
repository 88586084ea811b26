#include "platform/sim/audio/audio.h"

#include "base/guarded.h"
#include "platform/sim/world/watchers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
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

// The properties of the one simulated device, and of the system object
// naming it.
bool isDeviceProperty(AudioObjectId object, AudioSelector selector) {
    return (object == kAudioSystemObject && selector == kAudioDefaultInputDevice) ||
           (object != kAudioSystemObject && object != kAudioUnknownObject && selector == kAudioDeviceIsRunningSomewhere);
}

bool flag(const json::object& audio, std::string_view key) {
    const json::value* v = audio.if_contains(key);
    return v && v->is_bool() && v->get_bool();
}

// A process entry's object id: from 2 up, as 0 is no object and 1 the system.
std::optional<AudioObjectId> objectIdOf(const json::value& process) {
    if (!process.is_object()) return std::nullopt;
    const auto id = integer(process.get_object().if_contains("object"), 2, std::numeric_limits<AudioObjectId>::max());
    if (!id) return std::nullopt;
    return static_cast<AudioObjectId>(*id);
}

const json::object kNoAudio;

AudioStatus writeU32(std::span<std::byte> data, std::uint32_t value) {
    if (data.size() < sizeof value) return kBadPropertySize;
    std::memcpy(data.data(), &value, sizeof value);
    return 0;
}

}  // namespace

const SimAudio::State& SimAudio::state() {
    if (state_ && loop_) return *state_;
    state_.emplace();
    State& st = *state_;
    st.audio = nullptr;
    st.system = world_.systemJson();
    if (const json::value* audio = st.system.if_contains("audio"); audio && audio->is_object())
        st.audio = &audio->get_object();
    const json::value* list = st.audio ? st.audio->if_contains("processes") : nullptr;
    if (list && list->is_array()) {
        for (const json::value& process : list->get_array()) {
            const auto id = objectIdOf(process);
            if (!id) continue;  // entries without a usable id are no objects of the audio system
            st.ids.push_back(*id);
            st.processes.emplace(*id, &process.get_object());  // the first one answers
        }
    }
    const json::object& audio = st.audio ? *st.audio : kNoAudio;
    st.inputDevice = kAudioUnknownObject;
    if (!flag(audio, "noInputDevice")) {
        st.inputDevice = static_cast<AudioObjectId>(
            integer(audio.if_contains("inputDevice"), 2, std::numeric_limits<AudioObjectId>::max())
                .value_or(kDefaultInputDevice));
    }
    st.inputRunning = flag(audio, "inputRunning");
    if (loop_) loop_->post([this] { state_.reset(); });
    return st;
}

AudioStatus SimAudio::propertyDataSize(AudioObjectId object, AudioSelector selector, std::uint32_t& size) {
    const State& st = state();
    const json::object& audio = st.audio ? *st.audio : kNoAudio;
    if (isDeviceProperty(object, selector)) {
        if (selector == kAudioDeviceIsRunningSomewhere && object != st.inputDevice) return kBadObject;
        size = 4;
        return 0;
    }
    if (object == kAudioSystemObject) {
        if (selector != kAudioProcessObjectList) return kUnknownProperty;
        if (flag(audio, "failSize")) return kUnspecified;
        if (auto bytes = integer(audio.if_contains("sizeBytes"), 0, kMaxProcessListBytes)) {
            size = static_cast<std::uint32_t>(*bytes);
        } else {
            size = static_cast<std::uint32_t>(
                std::min<std::size_t>(st.ids.size() * sizeof(AudioObjectId), kMaxProcessListBytes));
        }
        return 0;
    }
    if (!st.processes.contains(object)) return kBadObject;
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
    const State& st = state();
    if (object == kAudioSystemObject && selector == kAudioDefaultInputDevice) return writeU32(data, st.inputDevice);
    if (selector == kAudioDeviceIsRunningSomewhere && object != kAudioSystemObject) {
        if (object == kAudioUnknownObject || object != st.inputDevice) return kBadObject;
        return writeU32(data, st.inputRunning ? 1 : 0);
    }
    if (object == kAudioSystemObject) {
        if (selector != kAudioProcessObjectList) return kUnknownProperty;
        if (flag(st.audio ? *st.audio : kNoAudio, "failList")) return kUnspecified;
        // Only the objects that exist are filled, as many as the buffer holds.
        const std::size_t n = std::min(st.ids.size(), data.size() / sizeof(AudioObjectId));
        std::memcpy(data.data(), st.ids.data(), n * sizeof(AudioObjectId));
        return 0;
    }
    const auto found = st.processes.find(object);
    if (found == st.processes.end()) return kBadObject;
    const json::object* process = found->second;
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
    const State& st = state();
    const auto found = object == kAudioSystemObject ? st.processes.end() : st.processes.find(object);
    if (found == st.processes.end()) return kBadObject;
    const json::object* process = found->second;
    if (selector != kAudioProcessBundleId) return kUnknownProperty;
    const json::value* id = process->if_contains("bundleId");
    if (!id || !(id->is_string() || id->is_null())) return kUnknownProperty;
    if (id->is_string()) text = std::string(id->get_string());
    return 0;
}

int SimAudio::processPath(std::int32_t pid, std::span<char> buffer) {
    const json::value* pids = state().system.if_contains("pids");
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

namespace nh::sim {

struct SimAudio::Relay {
    explicit Relay(SimAudio& audio, MainLoop& loop) : audio(&audio), loop(loop) {}
    std::mutex mutex;
    SimAudio* audio;  // guarded by mutex; null once the audio system is gone
    MainLoop& loop;
    bool queued = false;  // guarded by mutex: a notification is posted and has not run yet

    // On the watch's thread, after system.json changed: one task at most
    // waits, however often the file changes meanwhile. One that cannot be
    // posted (no memory) leaves none waiting, so the next change is told.
    static void changed(const std::shared_ptr<Relay>& relay) {
        std::lock_guard lock(relay->mutex);
        if (!relay->audio || relay->queued) return;
        relay->queued = true;
        const bool posted = runGuarded([&] {
            relay->loop.post([relay] {
                SimAudio* audio = nullptr;
                {
                    std::lock_guard lock(relay->mutex);
                    relay->queued = false;
                    audio = relay->audio;
                }
                if (audio) audio->notifyListeners();
            });
        });
        if (!posted) relay->queued = false;
    }
};

SimAudio::~SimAudio() {
    if (!relay_) return;
    std::lock_guard lock(relay_->mutex);
    relay_->audio = nullptr;
}

std::optional<std::uint32_t> SimAudio::listenedValue(AudioObjectId object, AudioSelector selector) {
    std::uint32_t value = 0;
    if (propertyData(object, selector, std::as_writable_bytes(std::span(&value, 1))) != 0) return std::nullopt;
    return value;
}

AudioStatus SimAudio::addPropertyListener(AudioObjectId object, AudioSelector selector,
                                          std::function<void()> onChange, AudioListenerId& listener) {
    // Without a main loop nothing could be told.
    if (!loop_) return kUnspecified;
    if (!isDeviceProperty(object, selector)) return kUnknownProperty;
    // The watch is in place before the value is read, so that no change
    // falls between the two.
    if (!relay_) {
        relay_ = std::make_shared<Relay>(*this, *loop_);
        if (const auto& dir = world_.dir())
            watchFile(*dir / "system.json", [relay = relay_] { Relay::changed(relay); });
        state_.reset();  // read before the watch
    }
    const auto value = listenedValue(object, selector);
    if (!value) return kBadObject;  // a device that is not there
    listener = nextListener_++;
    listeners_.emplace(listener, Listener{object, selector, std::move(onChange), value});
    return 0;
}

AudioStatus SimAudio::removePropertyListener(AudioListenerId listener) {
    return listeners_.erase(listener) == 1 ? 0 : kUnspecified;
}

void SimAudio::notifyListeners() {
    // Read afresh: what this task's calls read before may be from before
    // the change.
    state_.reset();
    std::vector<AudioListenerId> ids;
    ids.reserve(listeners_.size());
    for (const auto& entry : listeners_) ids.push_back(entry.first);
    for (AudioListenerId id : ids) {
        // A listener that an earlier one removed is not told.
        const auto found = listeners_.find(id);
        if (found == listeners_.end()) continue;
        const auto value = listenedValue(found->second.object, found->second.selector);
        if (value == found->second.last) continue;
        found->second.last = value;
        const std::function<void()> onChange = found->second.onChange;
        onChange();
    }
}

}  // namespace nh::sim
