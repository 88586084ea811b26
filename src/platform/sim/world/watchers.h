#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace nh::sim {

// Watches one file (which need not exist yet) on a thread of its own and
// calls `onChange` on that thread after it is written, replaced, created or
// removed. The watch is in place when this returns, and the thread runs for
// the life of the process.
void watchFile(const std::filesystem::path& file, std::function<void()> onChange);

// What changed in a watched tree since it was last asked.
struct TreeChanges {
    // Anything may have changed: events were lost, or the tree itself was
    // created, removed or moved.
    bool everything = false;
    // The files and folders written, created, removed or renamed (each name
    // of a rename), as paths under the tree; a folder's own changes name the
    // folder. The same path may come more than once.
    std::vector<std::filesystem::path> paths;
};

// A tree watch that can also be asked what changed.
class TreeWatch {
public:
    virtual ~TreeWatch() = default;
    // The changes since the last call, up to this call: those still in the
    // kernel's queue are read too, so a change whose system call returned
    // before this call is in the answer. Any thread.
    virtual TreeChanges takeChanges() = 0;
};

// Watches a directory tree (which need not exist yet) on a thread of its own
// and calls `onChange` on that thread once for every burst of changes: a file
// written, added, removed or renamed anywhere below it. Events closer than
// 50 ms together count as one burst, as one save of a calendar is one change
// of the store, but a burst is told after a second at most, so changes that
// never pause are still told once a second. Events the kernel's queue lost
// (an overflow) count as a change, of the tree and of the file alike. The watches are in place when this returns, and the thread
// runs for the life of the process. Returns the watch, to ask what changed;
// none when the tree cannot be watched.
std::shared_ptr<TreeWatch> watchTree(const std::filesystem::path& dir, std::function<void()> onChange);

}  // namespace nh::sim
