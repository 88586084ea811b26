#include "helper/startup.h"

#include "base/files.h"
#include "core/input.h"
#include "core/output.h"
#include "helper/helper.h"

#include <csignal>
#include <thread>
#include <unistd.h>

namespace nh {

void runHelper(Platform& platform) {
    // A host that closes its end must not kill the helper with SIGPIPE; the
    // write fails instead, and the helper ends with status 0.
    std::signal(SIGPIPE, SIG_IGN);

    // The event store is the platform's; dates need no formatter objects.
    // The watcher starts off. All of it lives as long as the process.
    static StdoutOutput output;
    static Helper helper(platform, output);

    platform.store.observeChanges([] { helper.output.push(Push::calendarChanged); });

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
        platform.loop.post([] {
            finishFileReplacements();  // no new file half-way to its rename is left behind
            ::_exit(0);
        });
    }).detach();

    platform.system.prohibitActivation();
    platform.loop.run();
    finishFileReplacements();
    ::_exit(0);
}

}  // namespace nh
