#include "platform/sim/world/world.h"

#include "base/files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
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
    std::ifstream in(*dir_ / "system.json", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    json::error_code ec;
    json::value v = json::parse(text.str(), ec);
    if (ec || !v.is_object()) return {};
    return std::move(v.get_object());
}

void World::writeSystemJson(const json::object& system) const {
    if (!dir_) return;
    replaceFile(*dir_ / "system.json", json::serialize(system) + '\n');
}

std::optional<fs::path> World::calendarsDir() const {
    if (!dir_) return std::nullopt;
    return *dir_ / "calendars";
}

std::optional<fs::path> World::hostPath(std::string_view path) const {
    if (!dir_ || path.empty() || path.front() != '/') return std::nullopt;
    // Lexical normalisation first: ".." at the top stays at the top.
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        const std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    const fs::path root = *dir_ / "root";
    fs::path host = root;
    for (auto part : parts) host /= fs::path(std::string(part));
    // Then symbolic links: what the path really names must still be inside.
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(host, ec);
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    auto r = realRoot.begin();
    auto p = real.begin();
    for (; r != realRoot.end(); ++r, ++p) {
        if (p == real.end() || *p != *r) return std::nullopt;
    }
    return host;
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
