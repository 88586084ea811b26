#include "platform/sim/file_watcher.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace nh::sim {

void watchFile(const std::filesystem::path& file, std::function<void()> onChange) {
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) return;
    // The folder is watched, as the file is replaced by a rename.
    constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
    if (inotify_add_watch(fd, file.parent_path().c_str(), kEvents | IN_ONLYDIR) < 0) {
        close(fd);
        return;
    }
    std::thread([fd, name = file.filename().string(), onChange = std::move(onChange)] {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bool changed = false;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len && name == e->name) changed = true;
            }
            if (changed) onChange();
        }
    }).detach();
}

}  // namespace nh::sim
