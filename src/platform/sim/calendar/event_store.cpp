#include "platform/sim/calendar/event_store.h"

#include "base/files.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/quiet_stderr.h"
#include "platform/sim/calendar/settings.h"
#include "platform/sim/calendar/vdir_calendars.h"
#include "platform/sim/world/watchers.h"

#include <algorithm>
#include <thread>

namespace nh::sim {
namespace {

// Larger files are not read: no real calendar resource comes near it.
constexpr std::uintmax_t kMaxIcsBytes = 16u << 20;
// Like the platform, a query covers at most four years from its start.
constexpr auto kMaxRange = std::chrono::days(4 * 365 + 1);

}  // namespace

void SimEventStore::observeChanges(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    if (auto dir = world_.calendarsDir()) watchTree(*dir, [this] { notifyChanged(); });
    if (const auto& dir = world_.dir()) {
        {
            std::lock_guard lock(permission_);
            lastAuthorization_ = authorizationStatus();
        }
        watchFile(*dir / "system.json", [this] { authorizationMayHaveChanged(); });
    }
}

void SimEventStore::authorizationMayHaveChanged() {
    std::lock_guard lock(permission_);
    const AuthorizationStatus now = authorizationStatus();
    if (now == lastAuthorization_) return;
    lastAuthorization_ = now;
    notifyChanged();
}

void SimEventStore::notifyChanged() {
    // While the main thread is busy (a host that does not read holds it in a
    // write), changes do not pile up as tasks: one waiting notification
    // stands for all of them. It is cleared before it runs, so a change that
    // comes while the observer runs is told again.
    if (changeQueued_.exchange(true)) return;
    loop_.post([this] {
        changeQueued_.store(false);
        if (onChange_) onChange_();
    });
}

AuthorizationStatus SimEventStore::authorizationStatus() {
    return calendarSettings(world_.systemJson()).authorization;
}

void SimEventStore::request(AccessCompletion completion) {
    const CalendarSettings settings = calendarSettings(world_.systemJson());
    if (settings.authorization != AuthorizationStatus::notDetermined) {
        const bool granted = settings.authorization == AuthorizationStatus::fullAccess;
        std::thread([completion = std::move(completion), granted] { completion(granted); }).detach();
        return;
    }
    std::thread([this, completion = std::move(completion), after = settings.answerAfter] {
        std::this_thread::sleep_for(after);
        completion(answer());
    }).detach();
}

bool SimEventStore::answer() {
    std::lock_guard lock(permission_);
    json::object system = world_.systemJson();
    const CalendarSettings settings = calendarSettings(system);
    // An earlier prompt may have been answered meanwhile; the system asks once.
    if (settings.authorization != AuthorizationStatus::notDetermined)
        return settings.authorization == AuthorizationStatus::fullAccess;
    setAuthorization(system, settings.becomes);
    world_.writeSystemJson(system);
    lastAuthorization_ = settings.becomes;
    notifyChanged();
    return settings.becomes == AuthorizationStatus::fullAccess;
}

std::vector<std::shared_ptr<const Calendar>> SimEventStore::calendars() {
    std::vector<std::shared_ptr<const Calendar>> out;
    if (auto dir = world_.calendarsDir()) {
        for (auto& calendar : vdirCalendars(*dir)) out.push_back(std::move(calendar));
    }
    return out;
}

std::vector<std::unique_ptr<const Event>> SimEventStore::events(Date start, Date end,
                                                                std::span<const Calendar* const> calendars) {
    std::vector<std::unique_ptr<const Event>> out;
    if (end < start) return out;
    if (end - start > kMaxRange) end = start + kMaxRange;

    // This store's calendars, each once, in the store's order.
    std::vector<std::shared_ptr<const SimCalendar>> chosen;
    for (const Calendar* c : calendars)
        if (const auto* calendar = dynamic_cast<const SimCalendar*>(c)) chosen.push_back(calendar->shared_from_this());
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](const auto& a, const auto& b) { return a->identifier() == b->identifier(); }),
                 chosen.end());

    const std::vector<std::string> me = calendarSettings(world_.systemJson()).me;
    IcsBudget budget;
    const QuietStderr quiet;  // libical's warnings about malformed files
    for (const auto& calendar : chosen) {
        for (const auto& file : icsFiles(calendar->folder())) {
            const auto text = readSmallFile(file, kMaxIcsBytes);
            if (!text) continue;
            const std::string name = file.filename().string();
            appendIcsEvents(IcsSource{*text, name, calendar, me}, start, end, budget, out);
        }
    }
    // In order of start, then calendar, file and occurrence.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->startDate() < b->startDate(); });
    return out;
}

}  // namespace nh::sim
