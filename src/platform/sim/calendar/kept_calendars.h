#pragma once

#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/vdir_calendars.h"
#include "platform/sim/world/watchers.h"

#include <cstddef>
#include <filesystem>
#include <list>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nh::sim {

// The parsed calendar files kept take at most this much memory (as
// ParsedIcs::memoryBytes estimates it); beyond it, the least recently read
// file is dropped and parsed again when it is next read. A busy calendar
// (3,100 events with attendees, 2.4 MB of text) takes about 28 MiB as one
// file and about 55 MiB as one file per event, each with its time zone.
inline constexpr std::size_t kMaxKeptParsedBytes = std::size_t{96} << 20;

// The vdir tree under <world>/calendars and its files' parsed forms, kept
// from one query to the next while a watch of the tree tells what changed:
// refresh() drops what a change touched (a file written, replaced, removed,
// or anything under a folder that came or went) before it is read again.
// Without a watch nothing is kept and every read is afresh. Only files the
// watch sees every change of are kept: a regular file of one name (not a
// symbolic link, nor a file with other hard links, which could be written
// through a name outside the tree), in folders that are no symbolic links.
class KeptCalendars {
public:
    explicit KeptCalendars(std::size_t maxParsedBytes = kMaxKeptParsedBytes) : maxParsedBytes_(maxParsedBytes) {}

    // Keeps what is read from now on, told of changes by `watch` (none:
    // nothing is kept).
    void watch(std::shared_ptr<TreeWatch> watch);

    // Takes the changes the watch has seen up to now and drops what they
    // touched; so a change made before this call is seen by what follows.
    void refresh();

    // The calendars of the tree at `dir` (vdirCalendars).
    std::vector<std::shared_ptr<const SimCalendar>> calendars(const std::filesystem::path& dir);

    // A calendar's .ics files, in the byte order of their names.
    struct File {
        std::filesystem::path path;
        std::string key;        // the path's text
        bool keepable = false;  // its parsed form may be kept
    };
    // Valid until the next call of any method.
    const std::vector<File>& files(const SimCalendar& calendar);

    // The parsed form of `file`, kept or read now; none when it cannot be
    // read (missing, not a regular file, over `maxBytes`).
    std::shared_ptr<ParsedIcs> parsed(const File& file, std::uintmax_t maxBytes);

    // What the kept parsed files take (estimated), and how many there are.
    std::size_t parsedBytes() const { return parsedBytes_; }
    std::size_t parsedFiles() const { return parsed_.size(); }

private:
    struct Tree {
        std::filesystem::path dir;
        std::vector<std::shared_ptr<const SimCalendar>> calendars;
        std::map<std::filesystem::path, std::vector<File>> files;  // by calendar folder
    };
    struct Kept {
        std::shared_ptr<ParsedIcs> parsed;
        std::list<std::string>::iterator recent;
    };
    using KeptMap = std::unordered_map<std::string, Kept>;
    void dropParsed(KeptMap::iterator it);
    void dropAll();

    std::size_t maxParsedBytes_;
    std::shared_ptr<TreeWatch> watch_;
    std::optional<Tree> tree_;
    KeptMap parsed_;                      // by path
    std::list<std::string> recent_;       // paths, the most recently read first
    std::vector<File> unlisted_;          // the files of a calendar not in tree_
    std::size_t parsedBytes_ = 0;
};

}  // namespace nh::sim
