#include "platform/sim/world/watchers.h"

#include "base/guarded.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <optional>
#include <utility>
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

// Paths kept for takeChanges beyond this are told as "everything": a tree
// that changes while nobody asks does not fill the memory.
constexpr std::size_t kMaxChangedPaths = 4096;

class Watcher final : public TreeWatch {
public:
    // Non-blocking: the thread and takeChanges both read the queue, and
    // whichever comes second finds it empty.
    Watcher(fs::path dir, std::function<void()> onChange)
        : dir_(std::move(dir)), onChange_(std::move(onChange)), fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}

    TreeChanges takeChanges() override {
        bool tell = false;
        TreeChanges out;
        {
            std::lock_guard lock(queue_);
            bool changed = false;
            // Events read and then lost for want of memory: anything may
            // have changed.
            if (!runGuarded([&] {
                    while (const auto read = drainLocked()) changed |= *read;
                })) {
                markEverythingChanged();
                changed = true;
            }
            // The thread tells a burst it is in at its end; otherwise the
            // change read here is told now, as the thread never sees it.
            if (changed) {
                if (inBurst_)
                    burstChanged_ = true;
                else
                    tell = true;
            }
            std::swap(out, changes_);
            if (!complete_) {
                out.everything = true;
                out.paths.clear();
            }
        }
        if (tell) onChange_();
        return out;
    }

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
            // A burst that runs out of memory while it is gathered (a folder
            // to watch, a changed path) has lost what it read: it is told as
            // a change of everything.
            const bool lost = !runGuarded([&] {
                drain(true);
                // Gather the rest of the burst, for a second at most.
                while (std::chrono::steady_clock::now() - start < kLongestBurst && waitForEvents(kBurstMs))
                    drain(false);
            });
            bool changed = false;
            {
                std::lock_guard lock(queue_);
                if (lost) markEverythingChanged();
                changed = std::exchange(burstChanged_, false) || lost;
                inBurst_ = false;
            }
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
        if (wd < 0) {
            // A folder that is not watched (the kernel's limit on watches):
            // its changes would go unseen, so every change is "everything"
            // from now on. (A folder that is gone meanwhile is told by its
            // folder's event.)
            if (errno != ENOENT && errno != ENOTDIR) complete_ = false;
            return;
        }
        dirs_[wd] = dir;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) addTree(it->path());
        }
    }

    // Reads the pending events within a burst (`first`: its start).
    void drain(bool first) {
        std::lock_guard lock(queue_);
        if (first) inBurst_ = true;
        if (drainLocked().value_or(false)) burstChanged_ = true;
    }

    // Every path may have changed. queue_ held.
    void markEverythingChanged() {
        changes_.everything = true;
        changes_.paths.clear();
    }

    // The path an event names: the folder of its watch, and the name in it.
    void noteChange(const inotify_event& e, const std::string& name) {
        if (changes_.everything) return;
        const auto it = dirs_.find(e.wd);
        // A folder moved keeps its watch, which names it by its old path
        // until it is seen again: what is under it is told as everything.
        const bool folderMoved =
            ((e.mask & IN_ISDIR) && (e.mask & (IN_MOVED_FROM | IN_MOVED_TO))) || (e.mask & IN_MOVE_SELF);
        if (folderMoved || it == dirs_.end() || changes_.paths.size() >= kMaxChangedPaths) {
            changes_.everything = true;
            changes_.paths.clear();
            return;
        }
        changes_.paths.push_back(name.empty() ? it->second : it->second / name);
    }

    // Reads the events in the queue, once; whether one of them changed the
    // tree, or none when the queue was empty. queue_ held.
    std::optional<bool> drainLocked() {
        alignas(inotify_event) char buffer[16384];
        ssize_t n = -1;
        do n = read(fd_, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return std::nullopt;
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
                changes_.everything = true;
                changes_.paths.clear();
                addTree(dir_);
                continue;
            }
            if (parentWd_ >= 0 && e->wd == parentWd_) {
                if (name == dir_.filename()) {
                    changed = true;
                    changes_.everything = true;
                    changes_.paths.clear();
                    if (e->mask & (IN_CREATE | IN_MOVED_TO)) addTree(dir_);
                }
                continue;
            }
            if (e->mask & IN_IGNORED) {
                dirs_.erase(e->wd);
                continue;
            }
            changed = true;
            noteChange(*e, name);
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
    // Guards the queue's reading and all below: the thread and takeChanges
    // read it in turn, so an event is always either read or still queued.
    std::mutex queue_;
    std::map<int, fs::path> dirs_;
    TreeChanges changes_;         // not yet taken
    bool inBurst_ = false;        // the thread is gathering a burst
    bool burstChanged_ = false;   // and it changed the tree
    bool complete_ = true;        // every folder of the tree is watched
};

}  // namespace

std::shared_ptr<TreeWatch> watchTree(const fs::path& dir, std::function<void()> onChange) {
    auto watcher = std::make_shared<Watcher>(dir, std::move(onChange));
    if (!watcher->start()) return nullptr;
    // Without a thread (too many, or no memory) nothing tells a change as it
    // comes, but takeChanges still reads every change from the queue.
    startDetachedThread([watcher] { watcher->run(); });
    return watcher;
}

}  // namespace nh::sim
