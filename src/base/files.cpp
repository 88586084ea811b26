#include "base/files.h"

#include "base/hex.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nh {
namespace {

// A name no one can guess or plant ahead of time: ".new-" and 16 hex digits
// of the system's random numbers (or, should they fail, of the time, the
// process and a count of the names made).
std::string freshTempName() {
    static std::atomic<std::uint64_t> made{0};  // the main thread and a permission answer may both write
    std::uint64_t n = 0;
    if (getentropy(&n, sizeof n) != 0)
        n = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(getpid()) << 32) ^ ++made * 0x9E3779B97F4A7C15u;
    std::string name = ".new-";
    for (int shift = 60; shift >= 0; shift -= 4) name += lowerHexDigit(static_cast<unsigned>(n >> shift));
    return name;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Held from the creation of a new file to its rename or removal; once the
// process is ending, no replacement starts.
std::mutex& replacements() {
    static std::mutex m;
    return m;
}
bool replacementsFinished = false;  // guarded by replacements()

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

std::optional<std::string> readSmallFileAt(int fd, std::uintmax_t maxBytes) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    // One byte more than the file claims: a file that grew since is refused
    // when it grew past the bound, and read whole when it did not.
    char extra[4096];
    for (;;) {
        char* into = have < bytes.size() ? bytes.data() + have : extra;
        const std::size_t room = have < bytes.size() ? bytes.size() - have : sizeof extra;
        const ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (into == extra) {
            if (have + static_cast<std::size_t>(n) > maxBytes) return std::nullopt;
            bytes.append(extra, static_cast<std::size_t>(n));
        }
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes, FinalLink link) {
    // O_NONBLOCK: opening a FIFO with no writer, or a device, returns at once
    // (and the descriptor is then refused as no regular file).
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (link == FinalLink::refuse ? O_NOFOLLOW : 0);
    const UniqueFd fd(::open(file.c_str(), flags));
    return readSmallFileAt(fd.get(), maxBytes);
}

bool syncFolder(int dirFd) {
    if (dirFd < 0) return false;
    // A descriptor of the folder for reading, which fsync takes on every
    // system (an O_PATH one gives EBADF).
    const UniqueFd folder(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    for (;;) {
        if (::fsync(folder.get()) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool replaceFileAt(int dirFd, const std::string& name, std::string_view bytes) {
    if (dirFd < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    std::lock_guard lock(replacements());
    if (replacementsFinished) return false;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = freshTempName();
        // O_EXCL: a name that exists already, a symbolic link above all, is
        // never opened; O_NOFOLLOW says the same for a link.
        fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    // The file it replaces keeps its mode (a link there is not followed, and
    // then the new file keeps the mode it was created with).
    struct stat old {};
    if (ok && ::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    // On the disk before the rename, so that after a power cut the target
    // holds the old bytes or the new ones, never an empty file.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0;
    if (!ok) ::unlinkat(dirFd, temp.c_str(), 0);
    // The rename itself is made durable by the folder's own flush.
    return ok && syncFolder(dirFd);
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    const std::string name = target.filename().string();
    const std::filesystem::path folder = target.parent_path();
    // Every step names its file relative to this one folder.
    const UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return replaceFileAt(dir.get(), name, bytes);
}

void finishFileReplacements() {
    std::lock_guard lock(replacements());
    replacementsFinished = true;
}

void endProcess() {
    finishFileReplacements();
    ::_exit(0);
}

}  // namespace nh
