#include "platform/sim/world/world.h"

#include "base/files.h"

#include <cstdlib>
#include <algorithm>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nh::sim {
namespace fs = std::filesystem;

World::World(std::optional<fs::path> dir) : dir_(std::move(dir)) {}

World World::fromEnvironment() {
    const char* dir = std::getenv("NATIVE_HELPER_WORLD");
    if (!dir || !*dir) return World(std::nullopt);
    return World(fs::path(dir));
}

json::object World::systemJson() const {
    if (!dir_) return {};
    const auto text = readSmallFile(*dir_ / "system.json", kMaxSystemJsonBytes);
    if (!text) return {};
    json::error_code ec;
    json::value v = json::parse(*text, ec);
    if (ec || !v.is_object()) return {};
    return std::move(v.get_object());
}

bool World::writeSystemJson(const json::object& system) const {
    if (!dir_) return false;
    return replaceFile(*dir_ / "system.json", json::serialize(system) + '\n');
}

std::optional<fs::path> World::calendarsDir() const {
    if (!dir_) return std::nullopt;
    return *dir_ / "calendars";
}

namespace {

// The names after `prefix` when the absolute path `path` is `prefix` or lies
// under it, compared name by name.
std::optional<std::string> pathUnder(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto r = prefix.begin(); r != prefix.end(); ++r) {
        if (r->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *r) return std::nullopt;
        ++p;
    }
    std::string rest;
    for (; p != path.end(); ++p) rest += "/" + p->string();
    return rest;
}

constexpr int kMaxLinks = 40;

// Appends the names of `path` to `todo` last first, so that its first name
// is at the back (the next to resolve), as views into `path` (which
// outlives them); empty names and "." are left out, ".." stays.
void pushNames(std::string_view path, std::vector<std::string_view>& todo) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view name = path.substr(begin, end - begin);
        if (!name.empty() && name != ".") todo.push_back(name);
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

}  // namespace

struct RootPlace::Root {
    fs::path path;  // <world>/root
};

// Resolves the names of `path` on from `place`: an absolute path (or an
// absolute link) starts again at the root. False when the path leads out,
// holds too many links, or goes up from a name that does not exist.
bool resolveNames(RootPlace& place, std::string_view path) {
    if (path.size() > kMaxPathBytes) return false;
    if (path.starts_with('/')) {
        // Lexically first: ".." at the top stays at the top.
        place.folders_.resize(1);
        place.names_.clear();
        place.exists_ = static_cast<bool>(*place.folders_[0]);
    }
    // Bounded: a path and at most kMaxLinks link texts of at most 4 KiB.
    std::vector<std::string> linkTexts;
    linkTexts.reserve(kMaxLinks);        // never moved: `todo` views them
    std::vector<std::string_view> todo;  // next name last
    {
        // The path's own ".." first, as written (a link's are followed as the
        // system follows them); at the top of an absolute path they stay there.
        std::vector<std::string_view> names;
        pushNames(path, names);
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (*it == ".." && !todo.empty() && todo.back() != "..")
                todo.pop_back();
            else if (*it != ".." || !path.starts_with('/'))
                todo.push_back(*it);
        }
        std::reverse(todo.begin(), todo.end());
    }
    std::optional<fs::path> realRoot;
    while (!todo.empty()) {
        const std::string_view name = todo.back();
        todo.pop_back();
        if (name == "..") {
            // A link's ".." leading out, or back from a name that does not
            // exist (which the system would not resolve either).
            if (place.names_.empty() || !place.exists_) return false;
            place.names_.pop_back();
            place.folders_.pop_back();
            continue;
        }
        if (!place.exists_) {
            // Below a missing name nothing can be a link.
            place.names_.emplace_back(name);
            continue;
        }
        const std::string nameText(name);
        UniqueFd fd(::openat(place.folders_.back()->get(), nameText.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            place.exists_ = false;
            place.names_.push_back(nameText);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            place.folders_.push_back(std::make_shared<const UniqueFd>(std::move(fd)));
            place.names_.push_back(nameText);
            continue;
        }
        // A link: read from the descriptor that was checked, then followed
        // only as far as it stays inside.
        if (static_cast<int>(linkTexts.size()) >= kMaxLinks) return false;
        char target[4096];
        const ssize_t n = ::readlinkat(fd.get(), "", target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return false;
        const std::string_view text(target, static_cast<std::size_t>(n));
        if (text.front() == '/') {
            // Absolute: it must name a path under the root, as written or as
            // the system resolves it.
            const fs::path absolute = fs::path(std::string(text)).lexically_normal();
            const fs::path& root = place.root_->path;
            auto rest = pathUnder(absolute, root.lexically_normal());
            if (!rest) {
                if (!realRoot) {
                    std::error_code ec;
                    realRoot = fs::weakly_canonical(root, ec);
                    if (ec) realRoot = fs::path();
                }
                if (!realRoot->empty()) rest = pathUnder(absolute, *realRoot);
            }
            if (!rest) return false;
            place.folders_.resize(1);
            place.names_.clear();
            linkTexts.push_back(std::move(*rest));
        } else {
            linkTexts.emplace_back(text);
        }
        pushNames(linkTexts.back(), todo);
    }
    // Names that do not exist are kept as written; a place exists when every
    // name on the way was found.
    place.exists_ = place.exists_ && place.folders_.size() == place.names_.size() + 1;
    return true;
}

bool RootPlace::isFolder() const {
    struct stat st {};
    return exists_ && ::fstat(fd(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RootPlace::simPath() const {
    if (names_.empty()) return "/";
    std::string path;
    for (const std::string& name : names_) path += "/" + name;
    return path;
}

std::optional<RootPlace> RootPlace::below(std::string_view relative) const {
    if (relative.starts_with('/')) return std::nullopt;
    RootPlace place = *this;
    if (!resolveNames(place, relative)) return std::nullopt;
    return place;
}

std::optional<UniqueFd> RootPlace::reopen(int flags) const {
    if (!exists_) return std::nullopt;
    struct stat checked {}, now {};
    if (::fstat(fd(), &checked) != 0) return std::nullopt;
    UniqueFd opened(names_.empty() ? ::openat(fd(), ".", flags | O_CLOEXEC | O_NOCTTY)
                                   : ::openat(folders_[folders_.size() - 2]->get(), names_.back().c_str(),
                                              flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!opened || ::fstat(opened.get(), &now) != 0 || now.st_dev != checked.st_dev || now.st_ino != checked.st_ino)
        return std::nullopt;
    return opened;
}

std::optional<std::string> RootPlace::readFile(std::uintmax_t maxBytes) const {
    // O_NONBLOCK: a FIFO with no writer, or a device, opens at once (and is
    // then refused as no regular file).
    const auto fd = reopen(O_RDONLY | O_NONBLOCK);
    if (!fd) return std::nullopt;
    return readSmallFileAt(fd->get(), maxBytes);
}

std::optional<RootPlace> World::resolve(std::string_view path) const {
    if (!dir_ || !path.starts_with('/') || path.size() > kMaxPathBytes) return std::nullopt;
    RootPlace place;
    auto root = std::make_shared<RootPlace::Root>();
    root->path = *dir_ / "root";
    place.folders_.push_back(
        std::make_shared<const UniqueFd>(::open(root->path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    place.root_ = std::move(root);
    if (!resolveNames(place, path)) return std::nullopt;
    return place;
}

std::optional<fs::path> World::hostPath(std::string_view path) const {
    const auto place = resolve(path);
    if (!place) return std::nullopt;
    fs::path host = place->root_->path;
    for (const std::string& name : place->names_) host /= name;
    return host;
}

std::optional<UniqueFd> World::openInRoot(std::string_view path) const {
    const auto place = resolve(path);
    if (!place || !place->exists()) return std::nullopt;
    UniqueFd fd(::fcntl(place->fd(), F_DUPFD_CLOEXEC, 0));
    if (!fd) return std::nullopt;
    return fd;
}

std::optional<std::string> World::simPath(const fs::path& host) const {
    if (!dir_) return std::nullopt;
    const fs::path rel = host.lexically_relative(*dir_ / "root");
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    if (rel == ".") return std::string("/");
    std::string sim = "/";
    sim += rel.generic_string();
    return sim;
}

std::optional<std::int32_t> entryPid(const json::value& entry) {
    const json::object* object = entry.if_object();
    const json::value* pid = object ? object->if_contains("pid") : nullptr;
    if (!pid || !pid->is_int64()) return std::nullopt;
    const std::int64_t value = pid->get_int64();
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

const json::array* runningEntries(const json::object& system) {
    const json::value* running = system.if_contains("running");
    return running ? running->if_array() : nullptr;
}

}  // namespace nh::sim
