#include "platform/sim/calendar/vdir_calendars.h"

#include "base/ascii.h"
#include "base/files.h"
#include "base/utf8.h"

#include <algorithm>

namespace nh::sim {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kMaxSettingBytes = 4096;

// The names of the entries of `dir` that `keep` accepts, in byte order.
template <typename Keep>
std::vector<std::string> sortedNames(const fs::path& dir, Keep keep) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (keep(*it)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_directory(ec);
}

bool isIcsFile(const fs::directory_entry& e) {
    std::error_code ec;
    if (!e.is_regular_file(ec)) return false;
    return equalsIgnoringAsciiCase(e.path().extension().string(), ".ics");
}

bool isCalendarFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder / "displayname", ec) || fs::exists(folder / "color", ec)) return true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isIcsFile(*it)) return true;
    return false;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

std::shared_ptr<const SimCalendar> readCalendar(const fs::path& folder, std::string identifier,
                                                std::optional<std::string> account) {
    std::string title;
    if (auto text = readSmallFile(folder / "displayname", kMaxSettingBytes)) title = trimmed(utf8WithReplacement(*text));
    if (title.empty()) title = utf8WithReplacement(folder.filename().string());
    std::unique_ptr<const SrgbColor> color;
    if (auto text = readSmallFile(folder / "color", kMaxSettingBytes)) color = parseColorText(*text);
    return std::make_shared<const SimCalendar>(std::move(identifier), std::move(title), std::move(account),
                                               std::move(color), folder);
}

}  // namespace

std::vector<std::shared_ptr<const SimCalendar>> vdirCalendars(const fs::path& dir) {
    std::vector<std::shared_ptr<const SimCalendar>> calendars;
    for (const std::string& top : sortedNames(dir, isDirectory)) {
        const fs::path folder = dir / top;
        if (isCalendarFolder(folder)) {
            calendars.push_back(readCalendar(folder, utf8WithReplacement(top), std::nullopt));
            continue;
        }
        const std::string account = utf8WithReplacement(top);
        for (const std::string& name : sortedNames(folder, isDirectory))
            calendars.push_back(readCalendar(folder / name, account + "/" + utf8WithReplacement(name), account));
    }
    std::stable_sort(calendars.begin(), calendars.end(),
                     [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    return calendars;
}

std::vector<fs::path> icsFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const std::string& name : sortedNames(folder, isIcsFile)) files.push_back(folder / name);
    return files;
}

}  // namespace nh::sim
