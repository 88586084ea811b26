#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace nh::sim {

namespace json = boost::json;

// The simulated Mac's world: a directory holding system.json, the calendar
// store under calendars/ and a file system under root/. Nothing is cached:
// every read sees the world as it is now.
class World {
public:
    // `dir` none: the empty world (no calendars, nothing running, macOS 15.0).
    explicit World(std::optional<std::filesystem::path> dir);

    // The world named by NATIVE_HELPER_WORLD, or the empty world.
    static World fromEnvironment();

    const std::optional<std::filesystem::path>& dir() const { return dir_; }

    // system.json as it is now; the empty object when it is missing or is
    // not one JSON object.
    json::object systemJson() const;

    // Replaces system.json (the system remembering a setting) in one step,
    // never writing through a symbolic link (see replaceFile).
    void writeSystemJson(const json::object& system) const;

    // <world>/calendars, or none for the empty world.
    std::optional<std::filesystem::path> calendarsDir() const;

    // Where the simulated absolute path `path` lives on this machine: inside
    // <world>/root, never outside it, whatever ".." or symbolic links say.
    // None for the empty world, a relative path, or a path leading out.
    std::optional<std::filesystem::path> hostPath(std::string_view path) const;

    // The simulated absolute path of a host path inside <world>/root.
    std::optional<std::string> simPath(const std::filesystem::path& host) const;

private:
    std::optional<std::filesystem::path> dir_;
};

// system.json "running": the running applications in running order, each an
// object {"bundleId": <string or null>, "pid": <integer>, "windows": ...}.
// An entry that is not an object or has no pid that fits a process id is
// not a running application.

// The process id of one entry, or none.
std::optional<std::int32_t> entryPid(const json::value& entry);

// The entries of "running", or none when there is no such array.
const json::array* runningEntries(const json::object& system);

}  // namespace nh::sim
