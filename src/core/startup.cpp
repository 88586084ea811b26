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
    // write fails instead, and the helper ends with status 0.
    std::signal(SIGPIPE, SIG_IGN);

    // The event store is the platform's; dates need no formatter objects.
    // The watcher's state starts absent. All of it lives as long as the process.
    static Helper helper{platform, send, sendLine, {}, endIfOutputClosed};

    platform.store.observeChanges([] { helper.send(json::object{{"push", "calendar.changed"}}); });

    static ReadAhead readAhead;
    std::thread([&platform] {
        readRequests(STDIN_FILENO, readAhead, [&platform](std::vector<Request> batch) {
            const std::size_t count = batch.size();
            platform.loop.postSteps(count, [batch = std::move(batch)](std::size_t i) {
                handle(helper, batch[i].message, batch[i].idText);
                readAhead.release();
            });
        });
        // Every request read is queued; the end comes after their replies.
        // Replies that wait on something outside (the user's answer to a
        // permission prompt) are not waited for. The main thread ends the
        // process, so no destructor runs under its feet.
        platform.loop.post([] { ::_exit(0); });
    }).detach();

    platform.system.prohibitActivation();
    platform.loop.run();
    ::_exit(0);
}

}  // namespace nh
