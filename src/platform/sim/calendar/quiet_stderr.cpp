#include "platform/sim/calendar/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace nh::sim {

QuietStderr::QuietStderr() {
    // Opened once for the process (a request may quiet it thousands of
    // times), and again next time should opening fail.
    static std::atomic<int> kept{-1};
    int null = kept.load();
    if (null < 0) {
        null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) return;
        int none = -1;
        if (!kept.compare_exchange_strong(none, null)) {
            ::close(null);
            null = none;
        }
    }
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0 && ::dup2(null, STDERR_FILENO) < 0) {
        ::close(saved_);
        saved_ = -1;
    }
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

}  // namespace nh::sim
