#pragma once

#include <filesystem>
#include <functional>

namespace nh::sim {

// Watches one file (which need not exist yet) on a thread of its own and
// calls `onChange` on that thread after it is written, replaced, created or
// removed. The watch is in place when this returns, and the thread runs for
// the life of the process.
void watchFile(const std::filesystem::path& file, std::function<void()> onChange);

// Watches a directory tree (which need not exist yet) on a thread of its own
// and calls `onChange` on that thread once for every burst of changes: a file
// written, added, removed or renamed anywhere below it. Events closer than
// 50 ms together count as one burst, as one save of a calendar is one change
// of the store, but a burst is told after a second at most, so changes that
// never pause are still told once a second. Events the kernel's queue lost
// (an overflow) count as a change, of the tree and of the file alike. The watches are in place when this returns, and the thread
// runs for the life of the process.
void watchTree(const std::filesystem::path& dir, std::function<void()> onChange);

}  // namespace nh::sim
