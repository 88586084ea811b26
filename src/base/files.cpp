#include "base/files.h"

#include "base/hex.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/random.h>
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

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    const std::filesystem::path folder = target.parent_path();
    // Every step below names its file relative to this one folder.
    const Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return false;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = freshTempName();
        // O_EXCL: a name that exists already, a symbolic link above all, is
        // never opened; O_NOFOLLOW says the same for a link.
        fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0;
    if (!ok) ::unlinkat(dir.get(), temp.c_str(), 0);
    return ok;
}

}  // namespace nh
