#include "base/guarded.h"

#include <utility>

namespace nh {

std::thread startGuardedThread(std::function<void()> body) noexcept {
    std::thread thread;
    runGuarded([&] { thread = std::thread([body = std::move(body)] { runGuarded(body); }); });
    return thread;
}

bool startDetachedThread(std::function<void()> body) noexcept {
    std::thread thread = startGuardedThread(std::move(body));
    if (!thread.joinable()) return false;
    thread.detach();
    return true;
}

}  // namespace nh
