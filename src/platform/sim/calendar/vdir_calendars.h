#pragma once

#include "platform/event_store.h"
#include "platform/sim/calendar/colors.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nh::sim {

// One calendar of a vdir tree: a folder of .ics files.
class SimCalendar final : public Calendar, public std::enable_shared_from_this<SimCalendar> {
public:
    SimCalendar(std::string identifier, std::string title, std::optional<std::string> account,
                std::unique_ptr<const SrgbColor> color, std::filesystem::path folder)
        : identifier_(std::move(identifier)),
          title_(std::move(title)),
          account_(std::move(account)),
          color_(std::move(color)),
          folder_(std::move(folder)) {}

    std::string_view identifier() const override { return identifier_; }
    std::string_view title() const override { return title_; }
    std::optional<std::string_view> sourceTitle() const override { return account_; }
    const Color* color() const override { return color_.get(); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::string identifier_;
    std::string title_;
    std::optional<std::string> account_;
    std::unique_ptr<const SrgbColor> color_;
    std::filesystem::path folder_;
};

// The calendars of a vdir tree, in the byte order of their identifiers:
// <dir>/<account>/<calendar>/ is the calendar "<account>/<calendar>" of that
// account; a folder directly in <dir> that holds .ics files, a `displayname`
// or a `color` is the calendar "<folder>" of no account. The title is the
// trimmed `displayname` (else the folder name), the colour the `color` file.
// Names starting with "." are not calendars.
std::vector<std::shared_ptr<const SimCalendar>> vdirCalendars(const std::filesystem::path& dir);

// The .ics files of a calendar folder, in the byte order of their names.
std::vector<std::filesystem::path> icsFiles(const std::filesystem::path& folder);

}  // namespace nh::sim
