// The simulated store's reminders: the VTODOs of the calendar folders, under
// system.json's "reminders" permission.
#include "base/files.h"
#include "platform/sim/calendar/event_store.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_todos.h"
#include "platform/sim/calendar/quiet_stderr.h"
#include "platform/sim/calendar/settings.h"
#include "platform/sim/calendar/vdir_calendars.h"

#include <algorithm>

namespace nh::sim {
namespace {

// Larger files are not read, as for events.
constexpr std::uintmax_t kMaxIcsBytes = 16u << 20;
// A fetch gives at most this many reminders, those read later left out, so
// that no set of files fills the memory; more than a query answers.
constexpr std::size_t kMaxRemindersPerFetch = 200000;

// Whether a reminder is in the range of `query`: from `start` (inclusive) to
// `end` (exclusive), a missing bound bounding nothing; without a date only
// when neither bound is given.
bool inRange(const std::optional<Date>& date, const ReminderQuery& query) {
    if (!query.start && !query.end) return true;
    if (!date) return false;
    return (!query.start || *date >= *query.start) && (!query.end || *date < *query.end);
}

bool matches(const Reminder& reminder, const ReminderQuery& query) {
    switch (query.kind) {
    case ReminderQuery::Kind::incomplete: {
        const auto due = reminder.dueDate();
        return !reminder.isCompleted() && inRange(due ? std::optional<Date>(due->date) : std::nullopt, query);
    }
    case ReminderQuery::Kind::completed:
        return reminder.isCompleted() && inRange(reminder.completionDate(), query);
    case ReminderQuery::Kind::all:
    default:
        return true;
    }
}

// Bytes that a reminder's record takes at least: its texts, which are
// written whole (escaping only lengthens them), and its two dates.
std::size_t recordTextBytes(const Reminder& reminder) {
    auto size = [](std::optional<std::string_view> text) { return text ? text->size() : 0; };
    std::size_t n = 2 * 20 + size(reminder.identifier()) + size(reminder.externalIdentifier()) +
                    size(reminder.title()) + size(reminder.notes()) + size(reminder.url());
    if (const Calendar* list = reminder.calendar()) n += list->identifier().size();
    return n;
}

}  // namespace

AuthorizationStatus SimEventStore::reminderAuthorizationStatus() {
    return remindersSettings(world_.systemJson()).authorization;
}

std::vector<std::shared_ptr<const Calendar>> SimEventStore::reminderLists() {
    // The calendars with a VTODO in one of their files.
    std::vector<std::shared_ptr<const Calendar>> out;
    if (!remindersReadable_) return out;
    const auto dir = world_.calendarsDir();
    if (!dir) return out;
    for (auto& calendar : vdirCalendars(*dir)) {
        for (const auto& file : icsFiles(calendar->folder())) {
            const auto text = readSmallFile(file, kMaxIcsBytes);
            if (text && holdsTodo(*text)) {
                out.push_back(std::move(calendar));
                break;
            }
        }
    }
    return out;
}

void SimEventStore::fetchReminders(const ReminderQuery& query, std::span<const Calendar* const> lists,
                                   RemindersCompletion completion) {
    std::vector<std::unique_ptr<const Reminder>> out;
    if (!remindersReadable_) return completion(std::move(out));
    // This store's lists, each once, in the store's order.
    std::vector<std::shared_ptr<const SimCalendar>> chosen;
    for (const Calendar* c : lists)
        if (const auto* list = dynamic_cast<const SimCalendar*>(c)) chosen.push_back(list->shared_from_this());
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](const auto& a, const auto& b) { return a->identifier() == b->identifier(); }),
                 chosen.end());

    // The records are counted as they are gathered, as events' are, so that
    // a fetch whose records are too large to answer stops at the bound,
    // not after holding every reminder of every file.
    IcsBudget budget;
    budget.recordBytes = static_cast<std::int64_t>(kMaxReminderRecordsBytes);
    reminderRecordsPassed_ = false;
    const QuietStderr quiet;  // libical's warnings about malformed files
    std::vector<std::unique_ptr<const Reminder>> read;
    for (const auto& list : chosen) {
        for (const auto& file : icsFiles(list->folder())) {
            if (out.size() >= kMaxRemindersPerFetch || budget.recordsPassed) break;
            const auto text = readSmallFile(file, kMaxIcsBytes);
            if (!text || !holdsTodo(*text)) continue;
            read.clear();
            appendIcsTodos(*text, file.filename().string(), list, budget, kMaxRemindersPerFetch - out.size(), read);
            for (auto& reminder : read) {
                if (!matches(*reminder, query)) continue;
                budget.recordBytes -= static_cast<std::int64_t>(recordTextBytes(*reminder));
                out.push_back(std::move(reminder));
                if (budget.recordBytes < 0) {
                    budget.recordsPassed = true;
                    break;
                }
            }
        }
    }
    // Past the bound the answer is too large, whatever more there is: what
    // was gathered is given up before the completion.
    reminderRecordsPassed_ = budget.recordsPassed;
    if (reminderRecordsPassed_) out.clear();
    // Completed on the calling thread: the helper moves the result to its
    // main loop whichever thread completes.
    completion(std::move(out));
}

}  // namespace nh::sim
