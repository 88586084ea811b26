#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// An open file descriptor, closed when this goes; -1 for none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The longest path a file call on the Mac takes: PATH_MAX is 1,024 bytes with
// the closing NUL. A longer path names no file there (the call fails with
// ENAMETOOLONG), so it is answered as a missing file before any work.
constexpr std::size_t kMaxPathBytes = 1023;

// Whether the last part of a path may be a symbolic link that is followed.
enum class FinalLink { follow, refuse };

// The bytes of a regular file of at most `maxBytes`; none when it is missing,
// not a regular file, larger, or unreadable. The file is opened first (without
// blocking, so a FIFO or a device never stalls the caller, and with
// `FinalLink::refuse` not through a link), then checked and read on that one
// descriptor: a file swapped for another between the check and the read is
// never read. Reads stop at `maxBytes` + 1 bytes whatever the file claims, so
// a file that grows while it is read is refused too.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                                         FinalLink link = FinalLink::follow);

// The same for a file already open: `fd` must name a regular file of at most
// `maxBytes`, which is read from its current offset. The descriptor stays open.
std::optional<std::string> readSmallFileAt(int fd, std::uintmax_t maxBytes);

// Flushes the folder open as `dirFd` to the disk (made durable: the renames
// and removals in it so far). `dirFd` may be any descriptor of the folder,
// also one that cannot be flushed itself (O_PATH on Linux): the folder is
// opened again from it for reading. False when that fails.
bool syncFolder(int dirFd);

// Replaces the file `target` with `bytes` in one step, so that a reader sees
// the old file or the new one, never half of one. The bytes go to a new file
// of a fresh, unpredictable name in the target's folder, created exclusively
// (a symbolic link planted at any name there is never followed), flushed to
// the disk, given the mode of the file it replaces (when there is one), and
// then renamed over the target (a link at the target is replaced, not
// followed), the folder flushed after (syncFolder). False, with nothing left
// behind, when any step before the rename fails; false too when the folder
// cannot be flushed after it (the new file is then in place, but may not
// survive a power cut).
bool replaceFile(const std::filesystem::path& target, std::string_view bytes);

// The same, for the file `name` in the folder open as `dirFd`: every step
// names its file relative to that descriptor, so a folder swapped for a link
// after it was opened changes nothing.
bool replaceFileAt(int dirFd, const std::string& name, std::string_view bytes);

// Waits until no replaceFile is between creating its new file and renaming or
// removing it, and makes every later one fail at once: called before the
// process ends, so that no ".new-" file is left behind.
void finishFileReplacements();

// Ends the process with status 0 once no replaceFile is half done (see
// finishFileReplacements), without running destructors: other threads may
// still be using what they would destroy.
[[noreturn]] void endProcess();

}  // namespace nh
