#include "calendar/events.h"

#include <algorithm>

namespace nh::calendar {

std::vector<std::unique_ptr<const Event>> events(EventStore& store, Date from, Date to,
                                                 const std::optional<std::vector<std::string>>& ids) {
    const auto all = store.calendars();
    std::vector<const Calendar*> chosen;
    chosen.reserve(all.size());
    for (const auto& calendar : all) {
        if (!ids || std::find(ids->begin(), ids->end(), calendar->identifier()) != ids->end())
            chosen.push_back(calendar.get());
    }
    if (chosen.empty()) return {};
    return store.events(from, to, chosen);
}

}  // namespace nh::calendar
