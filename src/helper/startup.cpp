#include "helper/startup.h"

#include "base/files.h"
#include "base/guarded.h"
#include "calendar/handlers.h"
#include "core/input.h"
#include "core/output.h"
#include "helper/helper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace nh {

void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so open() takes this number; were it
        // another, it is moved there. Without /dev/null nothing better exists.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void runHelper(Platform& platform) {
    // A host that closes its end must not kill the helper with SIGPIPE; the
    // write fails instead, and the helper ends with status 0.
    std::signal(SIGPIPE, SIG_IGN);

    // The process-wide state: the output, and the Helper around the platform
    // (its event store among its services) with the microphone watcher, off.
    // All of it lives as long as the process.
    static StdoutOutput output;
    static Helper helper(platform, output);

    static ReadAhead readAhead;
    static const auto readInput = [&platform] {
        readRequests(STDIN_FILENO, readAhead, [&platform](std::unique_ptr<RequestBatch> handed) {
            // Shared only because a posted step must be copyable; this copy
            // stays until the steps are posted, so that a post that runs out
            // of memory is made again with the same batch.
            const std::shared_ptr<RequestBatch> batch = std::move(handed);
            const std::size_t count = batch->requests.size();
            retryUntilDone([&] {
                platform.loop.postSteps(count, [batch, count](std::size_t i) {
                    const Request& request = batch->requests[i];
                    runGuarded([&] { handleInBatch(helper, request.message, request.idText, i, count); });
                    readAhead.release();
                    if (i + 1 < count) return;
                    // The batch's memory goes in one step, on the main thread;
                    // what a reply keeps for later (a permission prompt's id)
                    // the replier holds in memory of its own.
                    batch->requests = {};
                    batch->memory.release();
                    readAhead.releaseBytes(batch->takenBytes);
                });
            });
        });
        // Every request read is queued; the end comes after their replies,
        // and after the calendar store's work queued for them, whose replies
        // come back to the main loop before it. Replies that wait on
        // something outside (the user's answer to a permission prompt) are
        // not waited for. The main thread ends the process, so no destructor
        // runs under its feet.
        retryUntilDone([&platform] {
            platform.loop.post([&platform] {
                if (!runGuarded([&platform] { platform.store.perform([] {}, [] { endProcess(); }); })) endProcess();
            });
        });
    };
    // The reader's thread. When none can be started (too many threads, or
    // no memory for its stack), the main loop tries again every 10 ms, and
    // requests wait in the pipe meanwhile; a host that has gone away (its
    // end of the output closed) ends the helper meanwhile as always. Without
    // memory even for that timer, no request can ever be read: the helper
    // ends as at the end of its input.
    if (!startDetachedThread(readInput)) {
        static TimerId retry = 0;
        const bool scheduled = runGuarded([&platform] {
            retry = platform.loop.scheduleRepeating(std::chrono::milliseconds(10), [&platform] {
                if (startDetachedThread(readInput))
                    platform.loop.cancel(retry);
                else
                    output.endIfClosed();
            });
        });
        if (!scheduled) endProcess();
    }

    // After the reader, which needs a thread more: without memory or threads
    // for them, changes are not watched, and requests are answered all the
    // same. The main loop runs no request before this is done.
    runGuarded([&platform] { calendar::observeStoreChanges(platform, helper.output); });

    platform.system.prohibitActivation();
    platform.loop.run();
    endProcess();
}

}  // namespace nh
