#include "calendar/reminders.h"

#include "base/guarded.h"
#include "calendar/dates.h"
#include "calendar/records.h"
#include "calendar/reminders_permission.h"
#include "calendar/store_requests.h"
#include "core/args.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh::calendar {

std::int64_t reminderPriority(std::int64_t platformPriority) { return std::clamp<std::int64_t>(platformPriority, 0, 9); }

void sortReminders(std::vector<std::unique_ptr<const Reminder>>& reminders) {
    // Each reminder's keys are read once (its due date may cost the platform
    // a calendar computation, its title a copy), then the keys are sorted.
    struct Keyed {
        bool due;
        Date date;
        std::string_view title;  // valid while the reminder lives
        std::unique_ptr<const Reminder> reminder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(reminders.size());
    for (auto& reminder : reminders) {
        const auto due = reminder->dueDate();
        const std::string_view title = reminder->title().value_or(std::string_view());
        keyed.push_back(Keyed{due.has_value(), due ? due->date : Date{}, title, std::move(reminder)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.due != b.due) return a.due;
        if (a.due && a.date != b.date) return a.date < b.date;
        return a.title < b.title;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) reminders[i] = std::move(keyed[i].reminder);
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
// completion date), started together on the store's thread. Main thread only
// but for what the work on the store's thread reads (`queries`, `ids`); the
// completions only post. Whatever comes after the request was answered (a
// fetch that completes after the deadline) is dropped.
struct ItemsFetch {
    std::shared_ptr<StoreRequest> request;
    std::vector<ReminderQuery> queries;
    std::optional<std::vector<std::string>> ids;
    // Set on the store's thread: the work ran to its end; no list was left to ask.
    bool made = false;
    bool noLists = false;
    // What each query found, in the order of the queries; none until it completes.
    std::vector<std::optional<std::vector<std::unique_ptr<const Reminder>>>> found;
    std::size_t completed = 0;
};

void answer(ItemsFetch& fetch) {
    std::vector<std::unique_ptr<const Reminder>> all;
    for (auto& part : fetch.found)
        for (auto& reminder : *part) all.push_back(std::move(reminder));
    fetch.found.clear();
    sortReminders(all);
    if (all.size() > kMaxRemindersPerQuery) all.resize(kMaxRemindersPerQuery);
    // Written into the result's text, as event records are; about 300 bytes a
    // record leaves room for most without growing the text.
    constexpr std::size_t kRecordRoom = 320;
    std::string text;
    text.reserve(std::min(all.size() * kRecordRoom + 2, kMaxRemindersResultBytes));
    JsonWriter out(text);
    if (!writeReminderRecords(out, all, kMaxRemindersResultBytes)) return fetch.request->answerError(ErrorCode::tooLarge);
    all.clear();
    fetch.request->answerText(text);
}

// On the main loop: what query `index` found (none: the store could not hand
// it over), kept until every query has completed, then answered.
void fetched(const std::shared_ptr<ItemsFetch>& fetch, std::size_t index,
             std::optional<std::vector<std::unique_ptr<const Reminder>>>& found, bool tooLarge) {
    if (fetch->request->answered()) return;  // late: the deadline answered it
    // Past the bound the store stopped gathering: the answer is too large,
    // whatever the other query finds.
    if (tooLarge) return fetch->request->answerError(ErrorCode::tooLarge);
    if (!found) return fetch->request->answerError(ErrorCode::noMemory);
    // No fetch gives more than a query may answer.
    if (found->size() > kMaxRemindersPerQuery * 2) found->resize(kMaxRemindersPerQuery * 2);
    fetch->found[index] = std::move(found);
    if (++fetch->completed == fetch->queries.size()) answer(*fetch);
}

// The completion of query `index`: runs on the platform's thread, where no
// exception may leave, and moves what was found to the main loop. When
// memory runs out on the way, the request is answered "no-memory" if a task
// can still be posted for it.
RemindersCompletion completionOf(const std::shared_ptr<ItemsFetch>& fetch, std::size_t index) {
    return [fetch, index](std::optional<std::vector<std::unique_ptr<const Reminder>>> found) {
        Platform& platform = fetch->request->platform();
        // Read on the thread that completes, right after the fetch it tells of.
        const bool tooLarge = platform.store.reminderRecordsPassedBound();
        const bool posted = runGuarded([&] {
            auto shared = std::make_shared<std::optional<std::vector<std::unique_ptr<const Reminder>>>>(std::move(found));
            platform.loop.post([fetch, index, shared, tooLarge] {
                if (!runGuarded([&] { fetched(fetch, index, *shared, tooLarge); }))
                    fetch->request->answerError(ErrorCode::noMemory);
            });
        });
        if (!posted)
            runGuarded([&] { platform.loop.post([fetch] { fetch->request->answerError(ErrorCode::noMemory); }); });
    };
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

void handleReminderLists(StoreRequests& store, Platform& platform, PermissionState& permission, const json::object&,
                         const Replier& replier) {
    if (!hasFullAccessToReminders(platform, permission)) return replier.replyError(ErrorCode::noAccess);
    answerFromStore(store, platform, replier, 0, [&platform](EventStore& store, StoreAnswer& answer) {
        const json::array records = calendarRecords(platform, store.reminderLists());
        JsonWriter(answer.resultText).value(records);
    });
}

void handleReminderItems(StoreRequests& store, Platform& platform, PermissionState& permission,
                         const json::object& request, const Replier& replier) {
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
    using Kind = ReminderQuery::Kind;
    auto fetch = std::make_shared<ItemsFetch>();
    auto& queries = fetch->queries;
    if (state == "completed")
        queries.push_back({Kind::completed, from, to});
    else if (state == "all" && !ranged)
        queries.push_back({Kind::all, std::nullopt, std::nullopt});
    else if (state == "all")
        queries = {{Kind::incomplete, from, to}, {Kind::completed, from, to}};
    else
        queries.push_back({Kind::incomplete, from, to});
    fetch->found.resize(queries.size());
    fetch->ids = readTexts(request, "lists");
    std::size_t idsBytes = 0;
    if (fetch->ids)
        for (const auto& id : *fetch->ids) idsBytes += id.size() + sizeof id;

    fetch->request = StoreRequest::start(store, platform, replier, idsBytes);
    if (!fetch->request) return;
    // Answered (at the deadline, say), what was found so far is dropped at
    // once: the other fetch may never complete and so keep the fetch.
    fetch->request->whenAnswered([weak = std::weak_ptr<ItemsFetch>(fetch)] {
        if (const auto kept = weak.lock()) {
            kept->found.clear();
            kept->found.shrink_to_fit();
        }
    });
    // The lists are read and the fetches started on the store's thread; the
    // completions hold the fetch, and so its place, until the platform lets
    // them go.
    EventStore& eventStore = platform.store;
    const bool queued = runGuarded([&] {
        eventStore.perform(
            [&eventStore, fetch] {
                const auto lists = chosenLists(eventStore, fetch->ids);
                fetch->noLists = lists.empty();
                if (fetch->noLists) return;  // `made` stays false: `noLists` answers
                std::vector<const Calendar*> pointers;
                pointers.reserve(lists.size());
                for (const auto& list : lists) pointers.push_back(list.get());
                for (std::size_t i = 0; i < fetch->queries.size(); ++i)
                    eventStore.fetchReminders(fetch->queries[i], pointers, completionOf(fetch, i));
                fetch->made = true;
            },
            [fetch] {
                // No list left: the store is not asked.
                if (fetch->noLists)
                    fetch->request->answerText("[]");
                else if (!fetch->made)
                    fetch->request->answerError(ErrorCode::noMemory);
            });
    });
    if (!queued) fetch->request->answerError(ErrorCode::noMemory);
}

}  // namespace nh::calendar
