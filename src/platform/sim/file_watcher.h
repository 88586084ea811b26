#pragma once

#include <filesystem>
#include <functional>

namespace nh::sim {

// Watches one file (which need not exist yet) on a thread of its own and
// calls `onChange` on that thread after it is written, replaced, created or
// removed. The watch is in place when this returns, and the thread runs for
// the life of the process.
void watchFile(const std::filesystem::path& file, std::function<void()> onChange);

}  // namespace nh::sim
