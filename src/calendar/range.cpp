#include "calendar/range.h"

#include "calendar/records.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace nh::calendar {
namespace {

// What makes two records of neighbouring windows one occurrence. An event
// without an identifier is keyed by the empty one, as its record says.
using OccurrenceKey = std::pair<std::string, Date>;

OccurrenceKey occurrenceKey(const Event& event) {
    return {std::string(event.identifier().value_or(std::string_view())), event.startDate()};
}

}  // namespace

std::vector<std::unique_ptr<const Event>> eventsInRange(EventStore& store, Date from, Date to,
                                                        std::span<const Calendar* const> calendars,
                                                        std::size_t limit, std::size_t maxRecordBytes,
                                                        bool* recordsPassed) {
    std::vector<std::unique_ptr<const Event>> out;
    if (recordsPassed) *recordsPassed = false;
    // The array's brackets, and a comma after each record but the last.
    std::size_t recordBytes = 1;
    if (calendars.empty() || limit == 0) return out;
    // A range that ends before it starts is the store's to answer, as given
    // (it has nothing for it).
    if (to < from) {
        out = store.events(from, to, calendars);
        if (out.size() > limit) out.resize(limit);
        return out;
    }
    constexpr Date::duration kWindow = kMaxSearchRange;
    // The occurrences given so far that reach the next window's start: only
    // they can come again. An event shorter than a window reaches one edge at
    // most, so this holds the events across one edge, not the whole answer.
    std::set<OccurrenceKey> reaching;
    ParticipantSizes participantSizes;
    Date windowStart = from;
    while (true) {
        const bool last = to - windowStart <= kWindow;
        const Date windowEnd = last ? to : windowStart + kWindow;
        auto found = store.events(windowStart, windowEnd, calendars);
        // Participants are measured once a window: they live while its events do.
        participantSizes.clear();
        std::set<OccurrenceKey> reachingNext;
        for (auto& event : found) {
            if (out.size() >= limit) break;
            // An event that ends at the next window's start or later may be
            // given by the next search too (one of no length that starts
            // there is given by that search alone, but keeping it costs
            // nothing).
            const bool reachesNext = !last && event->endDate() >= windowEnd;
            bool seen = false;
            if (!reaching.empty() || reachesNext) {
                OccurrenceKey key = occurrenceKey(*event);
                seen = !reaching.empty() && reaching.count(key) != 0;
                if (reachesNext) reachingNext.insert(std::move(key));
            }
            if (seen) continue;
            if (recordsPassed) recordBytes += eventRecordLeastSize(*event, participantSizes) + 1;
            out.push_back(std::move(event));
            if (recordsPassed && recordBytes > maxRecordBytes) {
                *recordsPassed = true;
                return out;
            }
        }
        if (last || out.size() >= limit) break;
        reaching = std::move(reachingNext);
        windowStart = windowEnd;
    }
    return out;
}

}  // namespace nh::calendar
