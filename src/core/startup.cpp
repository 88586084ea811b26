#include "core/startup.h"

#include "core/dispatcher.h"
#include "core/helper.h"
#include "core/read_ahead.h"
#include "core/read_loop.h"
#include "core/send.h"

#include <csignal>
#include <thread>
#include <unistd.h>

namespace nh {
void runHelper(Platform& platform) {
    // A host that closes its end must not kill the helper with SIGPIPE; the
    // write fails instead and the message is dropped.
    std::signal(SIGPIPE, SIG_IGN);

    // The event store is the platform's; dates need no formatter objects.
    // The watcher's state starts absent. All of it lives as long as the process.
    static Helper helper{platform, send, sendLine, {}};

    platform.store.observeChanges([] { helper.send(json::object{{"push", "calendar.changed"}}); });

    static ReadAhead readAhead;
    std::thread([&platform] {
        readLoop(STDIN_FILENO, [&platform](Request request) {
            if (!readAhead.acquire(STDIN_FILENO)) ::_exit(0);
            platform.loop.post([request = std::move(request)] {
                handle(helper, request.message, request.idText);
                readAhead.release();
            });
        });
        // End of input ends the process at once, without waiting for queued
        // work and without running destructors under the main thread's feet.
        ::_exit(0);
    }).detach();

    platform.system.prohibitActivation();
    platform.loop.run();
    ::_exit(0);
}

}  // namespace nh
