#include "calendar/events.h"

#include <algorithm>
#include <string_view>

namespace nh::calendar {

std::vector<std::unique_ptr<const Event>> events(EventStore& store, Date from, Date to,
                                                 const std::optional<std::vector<std::string>>& ids) {
    const auto all = store.calendars();
    // Looked up by binary search in the sorted ids: a filter of many ids over
    // many calendars costs about their sum, not their product.
    std::vector<std::string_view> wanted;
    if (ids) {
        wanted.assign(ids->begin(), ids->end());
        std::sort(wanted.begin(), wanted.end());
    }
    std::vector<const Calendar*> chosen;
    chosen.reserve(all.size());
    for (const auto& calendar : all) {
        if (!ids || std::binary_search(wanted.begin(), wanted.end(), calendar->identifier()))
            chosen.push_back(calendar.get());
    }
    if (chosen.empty()) return {};
    return store.events(from, to, chosen);
}

}  // namespace nh::calendar
