#include "platform/sim/calendar/event_store.h"

#include "base/files.h"
#include "base/guarded.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_time.h"
#include "platform/sim/calendar/quiet_stderr.h"
#include "platform/sim/calendar/settings.h"
#include "platform/sim/calendar/vdir_calendars.h"
#include "platform/sim/world/watchers.h"

#include <algorithm>
#include <new>
#include <optional>

namespace nh::sim {
namespace {

// Larger files are not read: no real calendar resource comes near it.
constexpr std::uintmax_t kMaxIcsBytes = 16u << 20;

}  // namespace

void SimEventStore::observeChanges(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    if (auto dir = world_.calendarsDir()) kept_.watch(watchTree(*dir, [this] { notifyChanged(); }));
    if (const auto& dir = world_.dir()) {
        {
            std::lock_guard lock(permission_);
            lastAuthorization_ = authorizationStatus();
            lastRemindersAuthorization_ = reminderAuthorizationStatus();
        }
        watchFile(*dir / "system.json", [this] { authorizationMayHaveChanged(); });
    }
}

void SimEventStore::authorizationMayHaveChanged() {
    std::lock_guard lock(permission_);
    const AuthorizationStatus now = authorizationStatus();
    const AuthorizationStatus reminders = reminderAuthorizationStatus();
    if (now == lastAuthorization_ && reminders == lastRemindersAuthorization_) return;
    lastAuthorization_ = now;
    lastRemindersAuthorization_ = reminders;
    notifyChanged();
}

void SimEventStore::notifyChanged() {
    // While the main thread is busy (a host that does not read holds it in a
    // write), changes do not pile up as tasks: one waiting notification
    // stands for all of them. It is cleared before it runs, so a change that
    // comes while the observer runs is told again.
    // A notification that cannot be posted (no memory) leaves none waiting,
    // so that the next change is told.
    if (changeQueued_.exchange(true)) return;
    const bool posted = runGuarded([this] {
        loop_.post([this] {
            changeQueued_.store(false);
            if (onChange_) onChange_();
        });
    });
    if (!posted) changeQueued_.store(false);
}

void SimEventStore::resetIfAsked() {
    if (resetAsked_.exchange(false)) takeAccess();
}

void SimEventStore::takeQueryTime() {
    // The setting is read again as the query waits (every 20 ms), so that a
    // world made fast again ends the wait; so does the store's end.
    const auto start = Clock::now();
    for (;;) {
        const auto left = start + calendarSettings(world_.systemJson()).queryTime - Clock::now();
        if (left <= Clock::duration::zero()) return;
        {
            std::lock_guard lock(workMutex_);
            if (workStopping_) return;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

void SimEventStore::perform(std::function<void()> work, std::function<void()> then) {
    {
        std::lock_guard lock(workMutex_);
        work_.push_back(Work{std::move(work), std::move(then)});
        if (!worker_.joinable()) worker_ = startGuardedThread([this] { runWork(); });
        if (!worker_.joinable()) {
            // No thread for the store (too many threads, or no memory for
            // one): the work is not taken, as an allocation that fails; a
            // later one tries again.
            work_.pop_back();
            throw std::bad_alloc();
        }
    }
    workWake_.notify_one();
}

void SimEventStore::runWork() {
    std::unique_lock lock(workMutex_);
    for (;;) {
        if (workStopping_) return;
        if (work_.empty()) {
            workWake_.wait(lock);
            continue;
        }
        Work next = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        runGuarded(next.work);
        // What follows goes to the main loop even when the work ran out of
        // memory (it says so); a post that finds no memory is tried again as
        // the main thread gives memory back.
        retryUntilDone([&] { loop_.post(next.then); });
        next = {};
        lock.lock();
    }
}

void SimEventStore::takeAccess() {
    // Any access at all: what of it the calendar requests may use is theirs to say.
    auto anyAccess = [](AuthorizationStatus status) {
        return status != AuthorizationStatus::notDetermined && status != AuthorizationStatus::restricted &&
               status != AuthorizationStatus::denied;
    };
    readable_ = anyAccess(authorizationStatus());
    remindersReadable_ = anyAccess(reminderAuthorizationStatus());
}

AuthorizationStatus SimEventStore::authorizationStatus() {
    return calendarSettings(world_.systemJson()).authorization;
}

SimEventStore::SimEventStore(const World& world, MainLoop& loop, System& system)
    : world_(world), loop_(loop), system_(system), zoneCache_(std::make_shared<IcsZoneCache>()) {
    // At start-up, whatever libical's build chose: a malformed file is an
    // error to skip, never the end of the process.
    makeIcalErrorsNonFatal();
    takeAccess();
}

SimEventStore::~SimEventStore() {
    {
        std::lock_guard lock(waitingMutex_);
        stopping_ = true;
    }
    waitingWake_.notify_all();
    if (answerer_.joinable()) answerer_.join();
    {
        std::lock_guard lock(workMutex_);
        workStopping_ = true;
    }
    workWake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SimEventStore::request(AccessCompletion completion, bool reminders) {
    const json::object system = world_.systemJson();
    const CalendarSettings settings = reminders ? remindersSettings(system) : calendarSettings(system);
    const auto now = Clock::now();
    {
        std::lock_guard lock(waitingMutex_);
        // A multimap keeps requests of the same time in the order they came.
        const auto added =
            settings.authorization != AuthorizationStatus::notDetermined
                ? waiting_.emplace(now, WaitingRequest{std::move(completion),
                                                       settings.authorization == AuthorizationStatus::fullAccess,
                                                       reminders})
                : waiting_.emplace(now + settings.answerAfter,
                                   WaitingRequest{std::move(completion), std::nullopt, reminders});
        if (!answerer_.joinable()) answerer_ = startGuardedThread([this] { answerWaitingRequests(); });
        if (!answerer_.joinable()) {
            // No thread to answer it (too many threads, or no memory for
            // one): the request is not taken, and its caller runs out of
            // memory as with any allocation that fails. A later request
            // tries again.
            waiting_.erase(added);
            throw std::bad_alloc();
        }
    }
    waitingWake_.notify_one();
}

void SimEventStore::answerWaitingRequests() {
    std::unique_lock lock(waitingMutex_);
    for (;;) {
        if (stopping_) return;
        if (waiting_.empty()) {
            waitingWake_.wait(lock);
            continue;
        }
        const auto due = waiting_.begin()->first;
        if (Clock::now() < due) {
            waitingWake_.wait_until(lock, due);
            continue;
        }
        WaitingRequest next = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        // Completed without the lock held: a completion may post, and new
        // requests may come meanwhile.
        // One that runs out of memory on its way to the main thread is lost
        // alone; the thread goes on with the others.
        lock.unlock();
        runGuarded([&] { next.completion(next.granted ? *next.granted : answer(next.reminders)); });
        lock.lock();
    }
}

bool SimEventStore::answer(bool reminders) {
    std::lock_guard lock(permission_);
    json::object system = world_.systemJson();
    const CalendarSettings settings = reminders ? remindersSettings(system) : calendarSettings(system);
    // An earlier prompt may have been answered meanwhile; the system asks once.
    if (settings.authorization != AuthorizationStatus::notDetermined)
        return settings.authorization == AuthorizationStatus::fullAccess;
    if (reminders)
        setRemindersAuthorization(system, settings.becomes);
    else
        setAuthorization(system, settings.becomes);
    // A world that cannot be written (read-only, full) keeps the permission
    // undecided: nothing changed, so nothing is notified.
    if (!world_.writeSystemJson(system)) return false;
    (reminders ? lastRemindersAuthorization_ : lastAuthorization_) = settings.becomes;
    notifyChanged();
    return settings.becomes == AuthorizationStatus::fullAccess;
}

SimEventStore::Request& SimEventStore::request() {
    if (!request_) {
        request_ = std::make_unique<Request>(zoneCache_);
        request_->me = calendarSettings(world_.systemJson()).me;
    }
    return *request_;
}

std::vector<std::shared_ptr<const Calendar>> SimEventStore::calendars() {
    std::vector<std::shared_ptr<const Calendar>> out;
    request_.reset();
    resetIfAsked();
    takeQueryTime();
    if (!readable_) return out;
    kept_.refresh();
    if (auto dir = world_.calendarsDir()) {
        for (auto& calendar : kept_.calendars(*dir)) out.push_back(std::move(calendar));
    }
    return out;
}

std::vector<std::unique_ptr<const Event>> SimEventStore::events(Date start, Date end,
                                                                std::span<const Calendar* const> calendars) {
    std::vector<std::unique_ptr<const Event>> out;
    resetIfAsked();
    takeQueryTime();
    if (!readable_ || end < start) return out;
    // Like the platform's, a search covers at most four years from its start.
    if (end - start > kMaxSearchRange) end = start + kMaxSearchRange;

    // This store's calendars, each once, in the store's order.
    std::vector<std::shared_ptr<const SimCalendar>> chosen;
    for (const Calendar* c : calendars)
        if (const auto* calendar = dynamic_cast<const SimCalendar*>(c)) chosen.push_back(calendar->shared_from_this());
    std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](const auto& a, const auto& b) { return a->identifier() == b->identifier(); }),
                 chosen.end());

    kept_.refresh();
    Request& now = request();
    // Past a bound the request's answer is too large, whatever more is found.
    if (now.budget.passed()) return out;
    now.budget.recordBytes = static_cast<std::int64_t>(kMaxEventRecordsBytes);
    // From macOS 13 on an all-day event ends a second before the midnight
    // after its last day.
    const bool allDayEndsAtLastSecond = system_.osVersion() >= OsVersion{13, 0, 0};
    std::optional<QuietStderr> quiet;  // libical's warnings about malformed files, once a file is read
    for (const auto& calendar : chosen) {
        for (const KeptCalendars::File& file : kept_.files(*calendar)) {
            if (now.budget.recordsPassed) break;
            if (!file.mayHaveEventsIn(start, end)) continue;
            if (!quiet) quiet.emplace();
            const auto parsed = kept_.parsed(file, kMaxIcsBytes);
            if (!parsed || !parsed->mayHaveEventsIn(start, end)) continue;
            const std::string name = file.path.filename().string();
            appendIcsEvents(*parsed, IcsOwner{name, calendar, now.me, allDayEndsAtLastSecond}, start, end, now.budget,
                            out);
        }
    }
    // In order of start, then calendar, file and occurrence.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->startDate() < b->startDate(); });
    return out;
}

}  // namespace nh::sim
