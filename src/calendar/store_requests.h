#pragma once

#include "core/output.h"
#include "platform/main_loop.h"
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nh::calendar {

// Requests that wait on something outside the main thread, bounded: each
// holds a place from when it is taken until the last copy of the returned
// pointer goes, on any thread. At most `MostRequests` places at once, and
// `MostBytes` together of what they hold (the requests' ids and arguments).
template <std::size_t MostRequests, std::size_t MostBytes>
class RequestPlaces {
public:
    static constexpr std::size_t kMostRequests = MostRequests;
    static constexpr std::size_t kMostBytes = MostBytes;
    // The permission requests' bytes are their ids alone.
    static constexpr std::size_t kMostIdBytes = MostBytes;

    // A place for one more request holding `bytes`: held while the returned
    // pointer (or a copy) lives, on any thread; none past a bound.
    std::shared_ptr<void> take(std::size_t bytes) {
        if (requests_.load() >= kMostRequests || bytes > kMostBytes || bytes_.load() > kMostBytes - bytes)
            return nullptr;
        requests_.fetch_add(1);
        bytes_.fetch_add(bytes);
        // Should the pointer's own allocation fail, the deleter gives the place back.
        return std::shared_ptr<void>(this, [bytes](void* self) {
            auto* places = static_cast<RequestPlaces*>(self);
            places->bytes_.fetch_sub(bytes);
            places->requests_.fetch_sub(1);
        });
    }
    std::size_t requests() const { return requests_.load(); }

private:
    std::atomic<std::size_t> requests_{0};
    std::atomic<std::size_t> bytes_{0};
};

// The requests in the store's hands ("calendar.list", "calendar.events",
// "reminders.lists", "reminders.items"): queued for its thread, running
// there, or (reminders) fetching. Bounded like the permission requests that
// wait for the user; the bytes are the ids' and the arguments' the work
// keeps. A request that finds no place is answered "too-large" at once. A
// reminders fetch holds its place until the platform lets its completion go,
// also after the request was answered "timed-out": a store that never
// completes fills these places, not the memory.
using StoreRequests = RequestPlaces<4096, std::size_t{64} << 20>;

// How long a request waits for the store before it is answered
// "timed-out": a query of a large account takes seconds; a fetch of
// reminders has been seen never to complete.
inline constexpr std::chrono::seconds kStoreAnswerTimeout{60};

// One request answered from what the store makes of it: its place, its
// replier, and its deadline. Main thread only, but for the place, which
// copies of the pointer may hold anywhere. The first answer counts: one that
// comes after the deadline's (or any other) is dropped.
class StoreRequest {
public:
    // Takes a place for the request and starts its deadline; none, the
    // request answered "too-large", when no place is left. `argumentBytes`:
    // what the work keeps of the request besides its id.
    static std::shared_ptr<StoreRequest> start(StoreRequests& places, Platform& platform, const Replier& replier,
                                               std::size_t argumentBytes);
    ~StoreRequest();
    StoreRequest(const StoreRequest&) = delete;
    StoreRequest& operator=(const StoreRequest&) = delete;

    bool answered() const { return answered_; }
    // Answers with the result written as JSON text (valueText), or an error;
    // nothing when it has been answered. Stops the deadline.
    void answerText(std::string_view resultText);
    void answerError(ErrorCode code);
    // Called once when the request is answered, whichever way: for what the
    // request kept that an answer makes useless (what a fetch found before
    // the deadline, while another fetch may never complete).
    void whenAnswered(std::function<void()> drop) { whenAnswered_ = std::move(drop); }
    // The place, to be held by what the platform keeps for the request.
    const std::shared_ptr<void>& place() const { return place_; }
    Platform& platform() const { return platform_; }

private:
    StoreRequest(Platform& platform, const Replier& replier, std::shared_ptr<void> place)
        : platform_(platform), replier_(replier), place_(std::move(place)) {}
    // Marks the request answered and stops the deadline: false when it was
    // answered before.
    bool finish();

    Platform& platform_;
    Replier replier_;
    std::shared_ptr<void> place_;
    TimerId deadline_ = 0;
    bool answered_ = false;
    std::function<void()> whenAnswered_;
};

// What work on the store's thread makes of a request: the result as JSON
// text, or an error instead.
struct StoreAnswer {
    std::string resultText;
    std::optional<ErrorCode> error;
    bool made = false;  // set by the work when it returns
};

// Answers a request from the store's own thread: takes its place (or answers
// "too-large"), runs `work` there (EventStore::perform) and answers what it
// made from the main thread, "no-memory" when the work ran out of memory, or
// "timed-out" when the store has not answered within kStoreAnswerTimeout (what
// it answers later is dropped). Main thread only.
void answerFromStore(StoreRequests& places, Platform& platform, const Replier& replier, std::size_t argumentBytes,
                     std::function<void(EventStore& store, StoreAnswer& answer)> work);

}  // namespace nh::calendar
