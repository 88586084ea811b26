#include "calendar/store_requests.h"

#include "base/guarded.h"

#include <utility>

namespace nh::calendar {

std::shared_ptr<StoreRequest> StoreRequest::start(StoreRequests& places, Platform& platform, const Replier& replier,
                                                  std::size_t argumentBytes) {
    auto place = places.take(replier.idBytes() + argumentBytes);
    if (!place) {
        replier.replyError(ErrorCode::tooLarge);
        return nullptr;
    }
    std::shared_ptr<StoreRequest> request(new StoreRequest(platform, replier, std::move(place)));
    // The deadline holds the request until it fires or is stopped, so that
    // a store that never answers (and never lets go of what it was given)
    // still has the request answered.
    request->deadline_ = platform.loop.scheduleRepeating(
        std::chrono::duration_cast<std::chrono::milliseconds>(kStoreAnswerTimeout),
        [request] { request->answerError(ErrorCode::timedOut); });
    return request;
}

StoreRequest::~StoreRequest() = default;

bool StoreRequest::finish() {
    if (answered_) return false;
    answered_ = true;
    // Called through a pointer its caller holds (the deadline's tick holds its
    // own copy while it runs), so stopping the deadline never ends this
    // object under its own feet.
    const TimerId deadline = std::exchange(deadline_, 0);
    if (deadline != 0) platform_.loop.cancel(deadline);
    if (auto drop = std::exchange(whenAnswered_, nullptr)) runGuarded(drop);
    return true;
}

void StoreRequest::answerText(std::string_view resultText) {
    if (!finish()) return;
    constexpr std::size_t kEnvelopeBytes = 64;  // {"id":…,"result":…}
    const bool sent = runGuarded([&] {
        replier_.replyWith([resultText](JsonWriter& out) { out.valueText(resultText); },
                           resultText.size() + kEnvelopeBytes);
    });
    if (!sent) runGuarded([&] { replier_.replyError(ErrorCode::noMemory); });
}

void StoreRequest::answerError(ErrorCode code) {
    if (!finish()) return;
    runGuarded([&] { replier_.replyError(code); });
}

void answerFromStore(StoreRequests& places, Platform& platform, const Replier& replier, std::size_t argumentBytes,
                     std::function<void(EventStore& store, StoreAnswer& answer)> work) {
    auto request = StoreRequest::start(places, platform, replier, argumentBytes);
    if (!request) return;
    // Made here, on the main thread: a work that runs out of memory on the
    // store's thread still has a way to say so.
    auto answer = std::make_shared<StoreAnswer>();
    EventStore& store = platform.store;
    const bool queued = runGuarded([&] {
        store.perform(
            [&store, answer, work = std::move(work)] {
                work(store, *answer);
                answer->made = true;
            },
            [request, answer] {
                if (!answer->made)
                    request->answerError(ErrorCode::noMemory);
                else if (answer->error)
                    request->answerError(*answer->error);
                else
                    request->answerText(answer->resultText);
            });
    });
    if (!queued) request->answerError(ErrorCode::noMemory);
}

}  // namespace nh::calendar
