#include "calendar/calendars.h"

#include "calendar/hex.h"

namespace nh::calendar {

json::array calendars(Platform& platform) {
    const auto all = platform.store.calendars();
    json::array records;
    records.reserve(all.size());
    for (const auto& calendar : all) {
        json::object record(records.storage());
        record.reserve(4);
        record.emplace("id", calendar->identifier());
        record.emplace("title", calendar->title());
        record.emplace("account", calendar->sourceTitle().value_or(std::string_view()));
        if (auto color = hex(platform.colors, calendar->color()))
            record.emplace("color", *color);
        else
            record.emplace("color", nullptr);
        records.emplace_back(std::move(record));
    }
    return records;
}

}  // namespace nh::calendar
