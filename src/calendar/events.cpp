#include "calendar/events.h"

#include "calendar/event_record.h"

#include <algorithm>

namespace nh::calendar {

json::array events(EventStore& store, Date from, Date to, const std::optional<std::vector<std::string>>& ids) {
    const auto all = store.calendars();
    std::vector<const Calendar*> chosen;
    chosen.reserve(all.size());
    for (const auto& calendar : all) {
        if (!ids || std::find(ids->begin(), ids->end(), calendar->identifier()) != ids->end())
            chosen.push_back(calendar.get());
    }
    json::array records;
    if (chosen.empty()) return records;
    const auto found = store.events(from, to, chosen);
    records.reserve(found.size());
    for (const auto& event : found) records.emplace_back(eventRecord(*event, records.storage()));
    return records;
}

}  // namespace nh::calendar
