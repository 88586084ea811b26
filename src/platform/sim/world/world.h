#pragma once

#include "base/files.h"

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
    // A larger system.json is not read: the largest worlds the tests and
    // benchmarks build (thousands of processes) take a few hundred kilobytes.
    static constexpr std::uintmax_t kMaxSystemJsonBytes = 16u << 20;

    // `dir` none: the empty world (no calendars, nothing running, macOS 15.0).
    explicit World(std::optional<std::filesystem::path> dir);

    // The world named by NATIVE_HELPER_WORLD, or the empty world.
    static World fromEnvironment();

    const std::optional<std::filesystem::path>& dir() const { return dir_; }

    // system.json as it is now; the empty object when it is missing, is not
    // a regular file (a FIFO or a device is never waited on), is larger than
    // kMaxSystemJsonBytes, or is not one JSON object.
    json::object systemJson() const;

    // Replaces system.json (the system remembering a setting) in one step,
    // never writing through a symbolic link (see replaceFile). False when it
    // was not written (the empty world, a folder that cannot be written).
    bool writeSystemJson(const json::object& system) const;

    // <world>/calendars, or none for the empty world.
    std::optional<std::filesystem::path> calendarsDir() const;

    // Where the simulated absolute path `path` lives on this machine: inside
    // <world>/root, never outside it, whatever ".." or symbolic links say.
    // None for the empty world, a relative path, or a path leading out. The
    // path returned has its links resolved (it names the folders that were
    // checked, not a link that could be changed to lead elsewhere), and the
    // part of it that does not exist yet as written.
    std::optional<std::filesystem::path> hostPath(std::string_view path) const;

    // What the simulated absolute path `path` names inside <world>/root,
    // opened (as O_PATH: for fstat and as the folder of *at calls): resolved
    // one name at a time from the root's own descriptor, never following a
    // link without reading it first, so that a folder swapped for a link
    // meanwhile can lead nowhere outside. A link is followed when what it
    // names is inside the root (an absolute one naming a path under
    // <world>/root, or a relative one whose ".." stay inside), at most 40 on
    // the way. None when it does not exist or leads out.
    std::optional<UniqueFd> openInRoot(std::string_view path) const;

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
