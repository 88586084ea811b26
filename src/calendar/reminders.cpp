#include "calendar/reminders.h"

#include "base/guarded.h"
#include "calendar/dates.h"
#include "calendar/records.h"
#include "calendar/reminders_permission.h"
#include "core/args.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nh::calendar {

std::int64_t reminderPriority(std::int64_t platformPriority) { return std::clamp<std::int64_t>(platformPriority, 0, 9); }

void sortReminders(std::vector<std::unique_ptr<const Reminder>>& reminders) {
    std::stable_sort(reminders.begin(), reminders.end(), [](const auto& a, const auto& b) {
        const auto dueA = a->dueDate(), dueB = b->dueDate();
        if (dueA.has_value() != dueB.has_value()) return dueA.has_value();
        if (dueA && dueA->date != dueB->date) return dueA->date < dueB->date;
        return a->title().value_or(std::string_view()) < b->title().value_or(std::string_view());
    });
}

void writeReminderRecord(JsonWriter& out, const Reminder& reminder) {
    out.beginObject();
    out.key("id");
    out.string(reminder.identifier().value_or(std::string_view()));
    out.key("externalId");
    out.stringOrNull(reminder.externalIdentifier());
    out.key("listId");
    const Calendar* list = reminder.calendar();
    out.string(list ? list->identifier() : std::string_view());
    out.key("title");
    out.string(reminder.title().value_or(std::string_view()));
    out.key("notes");
    out.stringOrNull(reminder.notes());
    out.key("url");
    out.stringOrNull(reminder.url());
    out.key("priority");
    out.integer(reminderPriority(reminder.priority()));
    const auto due = reminder.dueDate();
    out.key("due");
    if (due)
        out.string(dateText(due->date).view());
    else
        out.null();
    out.key("dueAllDay");
    out.boolean(due && due->allDay);
    out.key("completed");
    out.boolean(reminder.isCompleted());
    out.key("completedAt");
    if (const auto completed = reminder.completionDate())
        out.string(dateText(*completed).view());
    else
        out.null();
    out.key("recurring");
    out.boolean(reminder.hasRecurrenceRules());
    out.endObject();
}

bool writeReminderRecords(JsonWriter& out, std::span<const std::unique_ptr<const Reminder>> reminders,
                          std::size_t maxBytes) {
    const std::size_t start = out.size();
    out.beginArray();
    for (const auto& reminder : reminders) {
        writeReminderRecord(out, *reminder);
        if (out.size() - start + 1 > maxBytes) {
            out.abandon();
            return false;
        }
    }
    out.endArray();
    return true;
}

namespace {

// The reminder lists of the store, or only those whose identifier `ids`
// lists (in the store's order, each once).
std::vector<std::shared_ptr<const Calendar>> chosenLists(EventStore& store,
                                                         const std::optional<std::vector<std::string>>& ids) {
    auto all = store.reminderLists();
    if (!ids) return all;
    std::vector<std::string_view> wanted(ids->begin(), ids->end());
    std::sort(wanted.begin(), wanted.end());
    std::erase_if(all, [&wanted](const auto& list) {
        return !std::binary_search(wanted.begin(), wanted.end(), list->identifier());
    });
    return all;
}

// One "reminders.items" request while its fetches run: one fetch, or two
// for "all" within a range (the open ones by due date, the completed ones by
// completion date), one after the other.
struct ItemsFetch {
    Platform& platform;
    Replier replier;
    std::vector<ReminderQuery> queries;
    std::size_t next = 0;
    std::vector<std::shared_ptr<const Calendar>> lists;  // kept alive while the store fetches
    std::vector<const Calendar*> listPointers;
    std::vector<std::unique_ptr<const Reminder>> found;
    // The main thread's, where the request is handled.
    std::thread::id mainThread = std::this_thread::get_id();
};

void answer(ItemsFetch& fetch) {
    sortReminders(fetch.found);
    if (fetch.found.size() > kMaxRemindersPerQuery) fetch.found.resize(kMaxRemindersPerQuery);
    // Written straight into the reply, as event records are; about 300 bytes
    // a record leaves room for most without growing the text.
    constexpr std::size_t kEnvelopeBytes = 64;
    constexpr std::size_t kRecordRoom = 320;
    bool tooLarge = false;
    const auto& found = fetch.found;
    fetch.replier.replyWith(
        [&found, &tooLarge](JsonWriter& out) { tooLarge = !writeReminderRecords(out, found, kMaxRemindersResultBytes); },
        std::min(found.size() * kRecordRoom + 2, kMaxRemindersResultBytes) + kEnvelopeBytes);
    if (tooLarge) fetch.replier.replyError(ErrorCode::tooLarge);
}

void fetchNext(std::shared_ptr<ItemsFetch> fetch);

// On the main thread: what one fetch found is kept, and the next fetch
// started, or the request answered; "too-large" at once when the store
// stopped gathering at the bound.
void fetched(const std::shared_ptr<ItemsFetch>& fetch, std::vector<std::unique_ptr<const Reminder>>& found,
             bool tooLarge) {
    if (tooLarge) return fetch->replier.replyError(ErrorCode::tooLarge);
    for (auto& reminder : found) {
        // No fetch gives more than a query may answer.
        if (fetch->found.size() >= kMaxRemindersPerQuery * 2) break;
        fetch->found.push_back(std::move(reminder));
    }
    found.clear();
    if (fetch->next < fetch->queries.size())
        fetchNext(fetch);
    else
        answer(*fetch);
}

// Starts the next fetch. A store that completes on the main thread, within
// the call, has its result taken at once: nothing waits, so pipelined
// requests never hold their results together. One that completes on a
// thread of its own hands the result to the main loop.
void fetchNext(std::shared_ptr<ItemsFetch> fetch) {
    const ReminderQuery& query = fetch->queries[fetch->next++];
    EventStore& store = fetch->platform.store;
    const auto lists = std::span<const Calendar* const>(fetch->listPointers);
    // Runs on the platform's thread, where no exception may leave: when
    // memory runs out on the way, the request is answered "no-memory" if a
    // task can still be posted for it.
    auto noMemory = [](const std::shared_ptr<ItemsFetch>& fetch) {
        runGuarded([&] { fetch->platform.loop.post([fetch] { fetch->replier.replyError(ErrorCode::noMemory); }); });
    };
    store.fetchReminders(query, lists, [fetch, noMemory, &store](std::optional<std::vector<std::unique_ptr<const Reminder>>> found) {
        // Past the bound the store stopped gathering: the request is too large.
        const bool tooLarge = store.reminderRecordsPassedBound();
        if (std::this_thread::get_id() == fetch->mainThread) {
            if (!found) return fetch->replier.replyError(ErrorCode::noMemory);
            return fetched(fetch, *found, tooLarge);
        }
        if (!found) return noMemory(fetch);
        const bool posted = runGuarded([&] {
            auto shared = std::make_shared<std::vector<std::unique_ptr<const Reminder>>>(std::move(*found));
            fetch->platform.loop.post([fetch, shared, tooLarge] {
                if (!runGuarded([&] { fetched(fetch, *shared, tooLarge); }))
                    runGuarded([&] { fetch->replier.replyError(ErrorCode::noMemory); });
            });
        });
        if (!posted) noMemory(fetch);
    });
}

// A date argument: none when absent; `valid` false when present and not a date.
std::optional<Date> optionalDate(const json::object& request, std::string_view key, bool& valid) {
    if (!request.contains(key)) return std::nullopt;
    std::optional<Date> date;
    if (auto text = readText(request, key)) date = parseDate(*text);
    if (!date) valid = false;
    return date;
}

}  // namespace

void handleRemindersStatus(Platform& platform, PermissionState& permission, const json::object&,
                           const Replier& replier) {
    replier.reply(json::string(currentRemindersStatusText(platform, permission)));
}

void handleRemindersRequest(WaitingAccessRequests& waiting, Platform& platform, PermissionState& permission,
                            const json::object&, const Replier& replier) {
    auto place = waiting.take(replier.idBytes());
    if (!place) return replier.replyError(ErrorCode::tooLarge);
    // The place goes with the last copy of the completion, as for events.
    requestRemindersAccess(platform, permission, [replier, place = std::move(place)](std::string_view status) {
        if (!runGuarded([&] { replier.reply(json::string(status)); }))
            runGuarded([&] { replier.replyError(ErrorCode::noMemory); });
    });
}

void handleReminderLists(Platform& platform, PermissionState& permission, const json::object&,
                         const Replier& replier) {
    if (!hasFullAccessToReminders(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    replier.reply(calendarRecords(platform, platform.store.reminderLists()));
}

void handleReminderItems(Platform& platform, PermissionState& permission, const json::object& request,
                         const Replier& replier) {
    // Access comes before any argument is looked at.
    if (!hasFullAccessToReminders(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    bool valid = true;
    const auto from = optionalDate(request, "from", valid);
    const auto to = optionalDate(request, "to", valid);
    if (!valid) return replier.replyError(ErrorCode::badRange);
    // Any "state" but the three words is the default, as a malformed filter
    // widens a query of events instead of failing it.
    const std::string state = readText(request, "state").value_or("open");
    const bool ranged = from || to;
    std::vector<ReminderQuery> queries;
    using Kind = ReminderQuery::Kind;
    if (state == "completed")
        queries.push_back({Kind::completed, from, to});
    else if (state == "all" && !ranged)
        queries.push_back({Kind::all, std::nullopt, std::nullopt});
    else if (state == "all")
        queries = {{Kind::incomplete, from, to}, {Kind::completed, from, to}};
    else
        queries.push_back({Kind::incomplete, from, to});

    auto fetch = std::make_shared<ItemsFetch>(ItemsFetch{platform, replier, std::move(queries), 0, {}, {}, {}});
    fetch->lists = chosenLists(platform.store, readTexts(request, "lists"));
    // No list left: the store is not asked.
    if (fetch->lists.empty()) return replier.reply(json::array());
    for (const auto& list : fetch->lists) fetch->listPointers.push_back(list.get());
    fetchNext(std::move(fetch));
}

}  // namespace nh::calendar
