#include "calendar/handlers.h"

#include "base/guarded.h"
#include "calendar/dates.h"
#include "calendar/permission.h"
#include "calendar/range.h"
#include "calendar/records.h"
#include "core/args.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh::calendar {
namespace {

// The events between `from` and `to`, window by window in the store's order
// (eventsInRange). `ids` none: every event calendar; otherwise only the
// calendars whose identifier it lists (in the store's order, each once). When
// no calendar is left the store is not asked. No access check: the caller
// makes it.
std::vector<std::unique_ptr<const Event>> eventsOfCalendars(EventStore& store, Date from, Date to,
                                                            const std::optional<std::vector<std::string>>& ids,
                                                            bool& recordsPassed) {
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
    return eventsInRange(store, from, to, chosen, kMaxEventsPerQuery, kMaxEventsResultBytes, &recordsPassed);
}

}  // namespace

void handleStatus(Platform& platform, PermissionState& permission, const json::object&, const Replier& replier) {
    replier.reply(json::string(currentStatusText(platform, permission)));
}

void handleRequest(WaitingAccessRequests& waiting, Platform& platform, PermissionState& permission, const json::object&,
                   const Replier& replier) {
    auto place = waiting.take(replier.idBytes());
    if (!place) return replier.replyError(ErrorCode::tooLarge);
    // The place goes with the last copy of the completion: once it has
    // replied, or when the platform drops it unanswered.
    requestAccess(platform, permission, [replier, place = std::move(place)](std::string_view status) {
        if (!runGuarded([&] { replier.reply(json::string(status)); }))
            runGuarded([&] { replier.replyError(ErrorCode::noMemory); });
    });
}

void observeStoreChanges(Platform& platform, Output& output) {
    platform.store.observeChanges([&platform, &output] {
        platform.store.reset();
        output.push(Push::calendarChanged);
    });
}

void handleList(StoreRequests& store, Platform& platform, PermissionState& permission, const json::object&,
                const Replier& replier) {
    if (!hasFullAccess(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    answerFromStore(store, platform, replier, 0, [&platform](EventStore&, StoreAnswer& answer) {
        const json::array records = calendarRecords(platform);
        JsonWriter(answer.resultText).value(records);
    });
}

void handleEvents(StoreRequests& store, Platform& platform, PermissionState& permission, const json::object& request,
                  const Replier& replier) {
    // Access comes before any argument is looked at.
    if (!hasFullAccess(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    std::optional<Date> from, to;
    if (auto text = readText(request, "from")) from = parseDate(*text);
    if (!from) return replier.replyError(ErrorCode::badRange);
    if (auto text = readText(request, "to")) to = parseDate(*text);
    if (!to) return replier.replyError(ErrorCode::badRange);
    // A malformed filter widens the query to every calendar instead of failing it.
    auto ids = readTexts(request, "calendars");
    std::size_t idsBytes = 0;
    if (ids)
        for (const auto& id : *ids) idsBytes += id.size() + sizeof id;
    answerFromStore(store, platform, replier, idsBytes,
                    [from = *from, to = *to, ids = std::move(ids)](EventStore& store, StoreAnswer& answer) {
        bool recordsPassed = false;
        const auto found = eventsOfCalendars(store, from, to, ids, recordsPassed);
        // The store, or the count of the records across the range's windows,
        // stopped gathering past the bound, before the memory was spent.
        if (recordsPassed || store.eventRecordsPassedBound()) {
            answer.error = ErrorCode::tooLarge;
            return;
        }
        // Thousands of records are written straight into the result's text,
        // in one pass, without a tree of values in between, into room sized
        // from the records' texts but never more than the bound. Writing
        // stops at the first record that passes the bound, and the request is
        // answered "too-large" instead: a cut list would look whole to the host.
        answer.resultText.reserve(std::min(eventRecordsRoom(found), kMaxEventsResultBytes));
        JsonWriter out(answer.resultText);
        if (!writeEventRecords(out, found, kMaxEventsResultBytes)) {
            answer.resultText = std::string();
            answer.error = ErrorCode::tooLarge;
        }
    });
}

}  // namespace nh::calendar
