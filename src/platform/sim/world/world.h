#pragma once

#include "base/files.h"

#include <boost/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <optional>
#include <string_view>

namespace nh::sim {

namespace json = boost::json;

// A place inside a world's root, found by World::resolve: the descriptors of
// the folders on the way (the root's first), the names that were checked,
// and, when it exists, the descriptor of what it names. Copies share the
// descriptors.
class RootPlace {
public:
    // Whether something exists there (of any type).
    bool exists() const { return exists_; }
    // The O_PATH descriptor of what exists there, -1 when nothing does.
    int fd() const { return exists_ ? folders_.back()->get() : -1; }
    // Whether what exists there is a folder.
    bool isFolder() const;
    // The simulated path: the names that were checked, links resolved.
    std::string simPath() const;

    // The place the relative path `relative` names from here, resolved on
    // from these descriptors as World::resolve resolves (".." may go up past
    // this place, links are checked against the root). None as for resolve.
    std::optional<RootPlace> below(std::string_view relative) const;

    // What exists here opened again with `flags` (O_RDONLY, O_DIRECTORY...),
    // from the descriptor of its folder and never through a link, when it is
    // still the file that was checked (the same device and inode); none
    // otherwise.
    std::optional<UniqueFd> reopen(int flags) const;

    // The bytes of the regular file here (see readSmallFileAt), opened
    // without blocking by reopen; none when it is missing, no regular file,
    // larger than `maxBytes` or no longer the file that was checked.
    std::optional<std::string> readFile(std::uintmax_t maxBytes) const;

private:
    friend class World;
    struct Root;
    std::shared_ptr<const Root> root_;
    // folders_[0] is the root; folders_[i] what names_[i - 1] names. When the
    // place exists there is one more folder than names (the last one is the
    // place itself, a file or a folder); when it does not, the names past
    // the last folder are as written.
    std::vector<std::shared_ptr<const UniqueFd>> folders_;
    std::vector<std::string> names_;
    bool exists_ = false;

    friend bool resolveNames(RootPlace& place, std::string_view path);
};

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

    // What the simulated absolute path `path` names inside <world>/root,
    // resolved one name at a time from the root's own descriptor, never
    // following a link without reading it first, so that a folder swapped for
    // a link meanwhile can lead nowhere outside. A link is followed when what
    // it names is inside the root (an absolute one naming a path under
    // <world>/root, or a relative one whose ".." stay inside), at most 40 on
    // the way. None for the empty world, a relative path, a path longer than
    // kMaxPathBytes (it names no file on the Mac either), or one leading out;
    // a place that does not exist otherwise (see RootPlace::exists). Whatever
    // is read or written there goes through the descriptors that were
    // checked: no path string is resolved again.
    std::optional<RootPlace> resolve(std::string_view path) const;

    // What resolve finds, opened (as O_PATH: for fstat and as the folder of
    // *at calls); none when it does not exist or leads out.
    std::optional<UniqueFd> openInRoot(std::string_view path) const;

    // Where the simulated absolute path `path` lives on this machine, as
    // resolve finds it: the folders that were checked, links resolved, and
    // the part that does not exist yet as written. A description only (for
    // tests and messages): nothing in the simulated Mac opens it, as the
    // folders it names may have been swapped for links since.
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
