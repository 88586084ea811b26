#include "platform/sim/world/world.h"

#include "base/files.h"

#include <cstdlib>
#include <deque>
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

// The names of a path, without empty ones and "."; ".." stays, for the caller.
void appendNames(std::string_view path, std::deque<std::string>& names, bool atFront) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        i = j + 1;
    }
    if (atFront)
        names.insert(names.begin(), parts.begin(), parts.end());
    else
        names.insert(names.end(), parts.begin(), parts.end());
}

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

// What a simulated path names inside the root, as found one name at a time.
struct RootResolution {
    std::vector<std::string> names;  // from the root, links resolved; the missing part as written
    UniqueFd fd;                     // of what it names, when it exists
};

constexpr int kMaxLinks = 40;

std::optional<RootResolution> resolveInRoot(const fs::path& root, std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // First lexically: ".." at the top stays at the top.
    std::deque<std::string> todo;
    {
        std::deque<std::string> raw;
        appendNames(path, raw, false);
        for (std::string& name : raw) {
            if (name != "..")
                todo.push_back(std::move(name));
            else if (!todo.empty())
                todo.pop_back();
        }
    }
    RootResolution out;
    // The folders on the way, from the root's own descriptor.
    std::vector<UniqueFd> folders;
    folders.emplace_back(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    bool exists = static_cast<bool>(folders.back());
    std::optional<fs::path> realRoot;
    int links = 0;
    while (!todo.empty()) {
        std::string name = std::move(todo.front());
        todo.pop_front();
        if (name == "..") {
            // A link's ".." leading out, or back from a name that does not
            // exist (which the system would not resolve either).
            if (out.names.empty() || !exists) return std::nullopt;
            out.names.pop_back();
            folders.pop_back();
            continue;
        }
        if (!exists) {
            // Below a missing name nothing can be a link.
            out.names.push_back(std::move(name));
            continue;
        }
        UniqueFd fd(::openat(folders.back().get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            exists = false;
            out.names.push_back(std::move(name));
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            folders.push_back(std::move(fd));
            out.names.push_back(std::move(name));
            continue;
        }
        // A link: read from the descriptor that was checked, then followed
        // only as far as it stays inside.
        if (++links > kMaxLinks) return std::nullopt;
        char target[4096];
        const ssize_t n = ::readlinkat(fd.get(), "", target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
        const std::string_view text(target, static_cast<std::size_t>(n));
        if (text.front() == '/') {
            // Absolute: it must name a path under the root, as written or as
            // the system resolves it.
            const fs::path absolute = fs::path(std::string(text)).lexically_normal();
            auto rest = pathUnder(absolute, root.lexically_normal());
            if (!rest) {
                if (!realRoot) {
                    std::error_code ec;
                    realRoot = fs::weakly_canonical(root, ec);
                    if (ec) realRoot = fs::path();
                }
                if (!realRoot->empty()) rest = pathUnder(absolute, *realRoot);
            }
            if (!rest) return std::nullopt;
            out.names.clear();
            folders.resize(1);
            appendNames(*rest, todo, true);
        } else {
            appendNames(text, todo, true);
        }
    }
    if (exists && folders.size() == out.names.size() + 1) out.fd = std::move(folders.back());
    return out;
}

}  // namespace

std::optional<fs::path> World::hostPath(std::string_view path) const {
    if (!dir_) return std::nullopt;
    const fs::path root = *dir_ / "root";
    const auto resolved = resolveInRoot(root, path);
    if (!resolved) return std::nullopt;
    fs::path host = root;
    for (const std::string& name : resolved->names) host /= name;
    return host;
}

std::optional<UniqueFd> World::openInRoot(std::string_view path) const {
    if (!dir_) return std::nullopt;
    auto resolved = resolveInRoot(*dir_ / "root", path);
    if (!resolved || !resolved->fd) return std::nullopt;
    return std::move(resolved->fd);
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
