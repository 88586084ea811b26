#include "platform/sim/calendar/kept_calendars.h"

#include "base/files.h"

#include <system_error>

namespace nh::sim {
namespace fs = std::filesystem;
namespace {

bool isSymlink(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

// Whether the watch sees every change of the files in a calendar folder:
// neither it nor its account's folder is a symbolic link (the watch does not
// follow them).
bool folderIsWatched(const fs::path& folder, const fs::path& dir) {
    if (isSymlink(folder)) return false;
    const fs::path parent = folder.parent_path();
    return parent == dir || !isSymlink(parent);
}

// Whether the watch sees every change of a file: a regular file, not a
// symbolic link, with no other name that could be written through.
bool fileIsWatched(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || status.type() != fs::file_type::regular) return false;
    const auto links = fs::hard_link_count(file, ec);
    return !ec && links == 1;
}

std::vector<KeptCalendars::File> filesOf(const fs::path& folder, bool watched) {
    std::vector<KeptCalendars::File> out;
    for (auto& path : icsFiles(folder)) {
        const bool keepable = watched && fileIsWatched(path);
        std::string key = path.string();
        out.push_back({std::move(path), std::move(key), keepable});
    }
    return out;
}

}  // namespace

void KeptCalendars::watch(std::shared_ptr<TreeWatch> watch) {
    dropAll();
    watch_ = std::move(watch);
    if (watch_) watch_->takeChanges();  // nothing is kept yet
}

void KeptCalendars::dropAll() {
    tree_.reset();
    parsed_.clear();
    recent_.clear();
    parsedBytes_ = 0;
}

void KeptCalendars::dropParsed(KeptMap::iterator it) {
    parsedBytes_ -= it->second.parsed->memoryBytes();
    recent_.erase(it->second.recent);
    parsed_.erase(it);
}

void KeptCalendars::refresh() {
    if (!watch_) return;
    const TreeChanges changes = watch_->takeChanges();
    if (changes.everything) return dropAll();
    if (changes.paths.empty()) return;
    // Any change may add or remove a calendar or a file, or change a title
    // or a colour: the tree is listed again (a few milliseconds for
    // thousands of files), and the parsed files named, or under a folder
    // named, are dropped.
    tree_.reset();
    // Changes come a few at a time: each is looked for among the kept files.
    for (const fs::path& path : changes.paths) {
        const std::string name = path.string();
        for (auto it = parsed_.begin(); it != parsed_.end();) {
            const std::string& key = it->first;
            const bool under = key.starts_with(name) && (key.size() == name.size() || key[name.size()] == '/');
            if (under)
                dropParsed(it++);
            else
                ++it;
        }
    }
}

std::vector<std::shared_ptr<const SimCalendar>> KeptCalendars::calendars(const fs::path& dir) {
    if (tree_ && tree_->dir == dir) return tree_->calendars;
    auto calendars = vdirCalendars(dir);
    if (!watch_) return calendars;
    Tree tree{dir, calendars, {}};
    for (const auto& calendar : calendars)
        tree.files.emplace(calendar->folder(), filesOf(calendar->folder(), folderIsWatched(calendar->folder(), dir)));
    tree_ = std::move(tree);
    return calendars;
}

const std::vector<KeptCalendars::File>& KeptCalendars::files(const SimCalendar& calendar) {
    if (tree_) {
        if (const auto it = tree_->files.find(calendar.folder()); it != tree_->files.end()) return it->second;
    }
    // A calendar of an earlier listing: read afresh, and not kept.
    unlisted_ = filesOf(calendar.folder(), false);
    return unlisted_;
}

std::shared_ptr<ParsedIcs> KeptCalendars::parsed(const File& file, std::uintmax_t maxBytes) {
    const std::string& key = file.key;
    if (file.keepable) {
        if (const auto it = parsed_.find(key); it != parsed_.end()) {
            recent_.splice(recent_.begin(), recent_, it->second.recent);
            return it->second.parsed;
        }
    }
    const auto text = readSmallFile(file.path, maxBytes);
    if (!text) return nullptr;
    auto parsed = ParsedIcs::parse(*text);
    if (!file.keepable || !watch_ || parsed->memoryBytes() > maxParsedBytes_) return parsed;
    while (parsedBytes_ + parsed->memoryBytes() > maxParsedBytes_ && !recent_.empty())
        dropParsed(parsed_.find(recent_.back()));
    recent_.push_front(key);
    parsed_.emplace(key, Kept{parsed, recent_.begin()});
    parsedBytes_ += parsed->memoryBytes();
    return parsed;
}

}  // namespace nh::sim
