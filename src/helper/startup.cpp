#include "helper/startup.h"

#include "base/files.h"
#include "calendar/handlers.h"
#include "core/input.h"
#include "core/output.h"
#include "helper/helper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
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

    calendar::observeStoreChanges(platform, helper.output);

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
