#include "platform/sim/world/watchers.h"

#include "base/guarded.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace nh::sim {
namespace fs = std::filesystem;

void watchFile(const std::filesystem::path& file, std::function<void()> onChange) {
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) return;
    // The folder is watched, as the file is replaced by a rename.
    constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
    if (inotify_add_watch(fd, file.parent_path().c_str(), kEvents | IN_ONLYDIR) < 0) {
        close(fd);
        return;
    }
    // Without a thread (too many, or no memory) the file is not watched, and
    // the descriptor goes.
    const bool started = startDetachedThread([fd, name = file.filename().string(), onChange = std::move(onChange)] {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bool changed = false;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                // Events were lost: the file may have changed among them.
                if (e->mask & IN_Q_OVERFLOW) changed = true;
                if (e->len && name == e->name) changed = true;
            }
            // A change that cannot be told now (no memory) is told with the next.
            if (changed) runGuarded(onChange);
        }
    });
    if (!started) close(fd);
}

namespace {

constexpr std::uint32_t kTreeEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int kBurstMs = 50;
// Changes that keep coming are still told at least this often.
constexpr auto kLongestBurst = std::chrono::seconds(1);

class Watcher {
public:
    Watcher(fs::path dir, std::function<void()> onChange)
        : dir_(std::move(dir)), onChange_(std::move(onChange)), fd_(inotify_init1(IN_CLOEXEC)) {}

    // Sets the watches, so that every change from now on is seen.
    bool start() {
        if (fd_ < 0) return false;
        // The parent tells when the tree itself appears or goes.
        parentWd_ = inotify_add_watch(fd_, dir_.parent_path().c_str(),
                                      IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
        addTree(dir_);
        return true;
    }

    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    // Runs only for a watcher whose thread could not be started.
    ~Watcher() {
        if (fd_ >= 0) close(fd_);
    }

    void run() {
        for (;;) {
            if (!waitForEvents(-1)) return;
            const auto start = std::chrono::steady_clock::now();
            bool changed = false;
            // A burst that runs out of memory while it is gathered (a folder
            // to watch) is told as a change all the same.
            if (!runGuarded([&] {
                    changed = drain();
                    // Gather the rest of the burst, for a second at most.
                    while (std::chrono::steady_clock::now() - start < kLongestBurst && waitForEvents(kBurstMs))
                        changed |= drain();
                }))
                changed = true;
            if (changed) runGuarded(onChange_);
        }
    }

private:
    bool waitForEvents(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        for (;;) {
            const int n = poll(&p, 1, timeoutMs);
            if (n < 0 && errno == EINTR) continue;
            return n > 0;
        }
    }

    void addTree(const fs::path& dir) {
        const int wd = inotify_add_watch(fd_, dir.c_str(), kTreeEvents | IN_ONLYDIR);
        if (wd < 0) return;
        dirs_[wd] = dir;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) addTree(it->path());
        }
    }

    // Reads the pending events; true when one of them changed the tree.
    bool drain() {
        alignas(inotify_event) char buffer[16384];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        bool changed = false;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const std::string name = e->len ? std::string(e->name) : std::string();
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost (its watch descriptor is -1, which is no
                // watch): anything may have changed, folders may have been
                // added unseen.
                changed = true;
                addTree(dir_);
                continue;
            }
            if (parentWd_ >= 0 && e->wd == parentWd_) {
                if (name == dir_.filename()) {
                    changed = true;
                    if (e->mask & (IN_CREATE | IN_MOVED_TO)) addTree(dir_);
                }
                continue;
            }
            if (e->mask & IN_IGNORED) {
                dirs_.erase(e->wd);
                continue;
            }
            changed = true;
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                auto it = dirs_.find(e->wd);
                if (it != dirs_.end()) addTree(it->second / name);
            }
        }
        return changed;
    }

    fs::path dir_;
    std::function<void()> onChange_;
    int fd_;
    int parentWd_ = -1;
    std::map<int, fs::path> dirs_;
};

}  // namespace

void watchTree(const fs::path& dir, std::function<void()> onChange) {
    auto watcher = std::make_shared<Watcher>(dir, std::move(onChange));
    if (!watcher->start()) return;
    // Without a thread (too many, or no memory) the tree is not watched.
    startDetachedThread([watcher] { watcher->run(); });
}

}  // namespace nh::sim
