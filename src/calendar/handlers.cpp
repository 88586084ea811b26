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
    return eventsInRange(store, from, to, chosen);
}

}  // namespace

void handleStatus(Platform& platform, PermissionState& permission, const json::object&, const Replier& replier) {
    replier.reply(json::string(currentStatusText(platform, permission)));
}

std::shared_ptr<void> WaitingAccessRequests::take(std::size_t idBytes) {
    if (requests_.load() >= kMostRequests || idBytes > kMostIdBytes || idBytes_.load() > kMostIdBytes - idBytes)
        return nullptr;
    requests_.fetch_add(1);
    idBytes_.fetch_add(idBytes);
    // Should the pointer's own allocation fail, the deleter gives the place back.
    return std::shared_ptr<void>(this, [idBytes](void* self) {
        static_cast<WaitingAccessRequests*>(self)->giveBack(idBytes);
    });
}

void WaitingAccessRequests::giveBack(std::size_t idBytes) {
    idBytes_.fetch_sub(idBytes);
    requests_.fetch_sub(1);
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

void handleList(Platform& platform, PermissionState& permission, const json::object&, const Replier& replier) {
    if (!hasFullAccess(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    replier.reply(calendarRecords(platform));
}

void handleEvents(Platform& platform, PermissionState& permission, const json::object& request,
                  const Replier& replier) {
    // Access comes before any argument is looked at.
    if (!hasFullAccess(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    std::optional<Date> from, to;
    if (auto text = readText(request, "from")) from = parseDate(*text);
    if (!from) return replier.replyError(ErrorCode::badRange);
    if (auto text = readText(request, "to")) to = parseDate(*text);
    if (!to) return replier.replyError(ErrorCode::badRange);
    // A malformed filter widens the query to every calendar instead of failing it.
    const auto ids = readTexts(request, "calendars");
    const auto found = eventsOfCalendars(platform.store, *from, *to, ids);
    // The store stopped gathering past the bound, before the memory was spent.
    if (platform.store.eventRecordsPassedBound()) return replier.replyError(ErrorCode::tooLarge);
    // Thousands of records are written straight into the reply's text, in one
    // pass, without a tree of values in between, into room sized from the
    // records' texts but never more than the bound. Writing stops at the
    // first record that passes the bound, and the request is answered
    // "too-large" instead: a cut list would look whole to the host.
    constexpr std::size_t kEnvelopeBytes = 64;  // {"id":…,"result":…}
    bool tooLarge = false;
    replier.replyWith(
        [&found, &tooLarge](JsonWriter& out) { tooLarge = !writeEventRecords(out, found, kMaxEventsResultBytes); },
        std::min(eventRecordsRoom(found), kMaxEventsResultBytes) + kEnvelopeBytes);
    if (tooLarge) replier.replyError(ErrorCode::tooLarge);
}

}  // namespace nh::calendar
