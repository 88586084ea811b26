#pragma once

#include "platform/event_store.h"
#include "platform/main_loop.h"
#include "platform/sim/calendar/kept_calendars.h"
#include "platform/sim/world/world.h"
#include "platform/system.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace nh::sim {

// The simulated calendar database: the vdir tree under <world>/calendars and
// the calendar permission in system.json. A change of either is notified,
// like the platform's store-change notification. Once changes are observed,
// the tree and the files' parsed forms are kept between queries and dropped
// when the watch tells they changed (KeptCalendars): each call reads the
// watch's queue first, so it sees every change made before it. A request of
// the services starts with calendars(): it reads the current user's
// addresses and starts the budget (IcsBudget) that all the request's
// searches share, so that no range, however many windows it takes, costs
// more than one budget.
// Like the platform's store, it keeps the access it had when it was made or
// last reset: made without access, it reads no calendars (whatever system.json
// says by then) until it is reset.
// All-day events end as the system's version gives them (see appendIcsEvents).
// Its work runs on a thread of its own (perform()), started by the first
// work, as the platform's store runs on a queue of its own; system.json's
// "calendar"."queryMs" makes each of its queries (the calendars, a search of
// events, the reminder lists, a fetch of reminders) take that long there, as
// a large account's store does (CalendarSettings::queryTime).
class SimEventStore final : public EventStore {
public:
    SimEventStore(const World& world, MainLoop& loop, System& system);
    // Stops the thread that answers permission requests and the store's
    // thread; the requests and the work still waiting are dropped.
    ~SimEventStore() override;

    void perform(std::function<void()> work, std::function<void()> then) override;
    SimEventStore(const SimEventStore&) = delete;
    SimEventStore& operator=(const SimEventStore&) = delete;

    void observeChanges(std::function<void()> onChange) override;

    AuthorizationStatus authorizationStatus() override;
    void requestFullAccessToEvents(AccessCompletion completion) override { request(std::move(completion), false); }
    void requestAccessToEvents(AccessCompletion completion) override { request(std::move(completion), false); }
    // Reminders: the VTODOs of the same calendars, under system.json's
    // "reminders" permission (reminder_store.cpp).
    AuthorizationStatus reminderAuthorizationStatus() override;
    void requestFullAccessToReminders(AccessCompletion completion) override { request(std::move(completion), true); }
    void requestAccessToReminders(AccessCompletion completion) override { request(std::move(completion), true); }
    std::vector<std::shared_ptr<const Calendar>> reminderLists() override;
    // Counts the bytes of the records of the reminders it gathers, as a
    // search of events does, and stops at the bound.
    void fetchReminders(const ReminderQuery& query, std::span<const Calendar* const> lists,
                        RemindersCompletion completion) override;
    bool reminderRecordsPassedBound() const override { return reminderRecordsPassed_; }

    // The access is taken afresh, by the next call of the store's thread
    // (resetIfAsked()). The kept files stay: what changed is dropped by the
    // watch's word, at the next request.
    void reset() override { resetAsked_.store(true); }

    std::vector<std::shared_ptr<const Calendar>> calendars() override;
    std::vector<std::unique_ptr<const Event>> events(Date start, Date end,
                                                     std::span<const Calendar* const> calendars) override;
    // Each search counts the bytes of its events' records as it gathers them
    // (IcsBudget::recordBytes); and a search that left out occurrences its
    // range holds (rules the request's budget could not follow through it,
    // IcsBudget::occurrencesLeftOut) makes the answer too large as well.
    bool eventRecordsPassedBound() const override { return request_ && request_->budget.passed(); }

private:
    using Clock = std::chrono::steady_clock;

    // A permission request, answered on the answering thread: at once when
    // the permission is decided, otherwise by the simulated user after a while.
    // Throws std::bad_alloc, taking nothing, when the answering thread is
    // not running and cannot be started, as an allocation that fails would.
    // `reminders`: of the reminders permission, else of the calendar's.
    void request(AccessCompletion completion, bool reminders);
    // The answering thread: one for every request, however many wait, run
    // from the first request on. Completes each waiting request when it is
    // due, in the order they fall due (and were made).
    void answerWaitingRequests();
    // The simulated user's answer: the permission is remembered in
    // system.json (when still undecided) and the change notified. Whether
    // access is granted now.
    bool answer(bool reminders);
    // Notifies a change when system.json holds another authorization than
    // the last one seen (edited while the helper runs).
    void authorizationMayHaveChanged();
    // Posts the change notification to the main thread, where the observer runs.
    void notifyChanged();
    // The store's thread: runs the work given to perform(), in order.
    void runWork();
    // Takes the access afresh when reset() asked for it since the last call;
    // the first thing each of the store's queries does.
    void resetIfAsked();
    void takeAccess();
    // What each query of the store costs: "queryMs" of system.json's "calendar".
    void takeQueryTime();

    const World& world_;
    MainLoop& loop_;
    System& system_;
    std::function<void()> onChange_;
    // A change notification is posted and has not run yet: later changes
    // are told by it.
    std::atomic<bool> changeQueued_{false};
    std::mutex permission_;  // guards lastAuthorization_ and the rewriting of system.json
    AuthorizationStatus lastAuthorization_ = AuthorizationStatus::fullAccess;
    AuthorizationStatus lastRemindersAuthorization_ = AuthorizationStatus::fullAccess;
    bool readable_ = false;  // access at the making or last reset; the store's thread only
    bool remindersReadable_ = false;  // the same for reminders
    bool reminderRecordsPassed_ = false;  // by the fetch now completing; the store's thread only
    std::atomic<bool> resetAsked_{false};  // reset() since the last query

    // What the searches of one request share, from its calendars() on.
    struct Request {
        explicit Request(std::shared_ptr<IcsZoneCache> zones) : budget(std::move(zones)) {}
        IcsBudget budget;
        std::vector<std::string> me;
    };
    // The request's, made when it starts (or by a search made without one).
    Request& request();
    KeptCalendars kept_;                // the store's thread only
    // The files' time zones, set up once for all requests; the store's thread only.
    std::shared_ptr<IcsZoneCache> zoneCache_;
    std::unique_ptr<Request> request_;  // the store's thread only

    // A request waiting for its answer: `granted` is the answer already
    // decided, or none when the simulated user decides when it is due.
    struct WaitingRequest {
        AccessCompletion completion;
        std::optional<bool> granted;
        bool reminders = false;  // of the reminders permission
    };
    std::mutex waitingMutex_;
    std::condition_variable waitingWake_;
    std::multimap<Clock::time_point, WaitingRequest> waiting_;  // guarded by waitingMutex_
    bool stopping_ = false;                                    // guarded by waitingMutex_
    std::thread answerer_;                                     // started by the first request

    // The work waiting for the store's thread, and what follows each on the
    // main loop.
    struct Work {
        std::function<void()> work;
        std::function<void()> then;
    };
    std::mutex workMutex_;
    std::condition_variable workWake_;
    std::deque<Work> work_;    // guarded by workMutex_
    bool workStopping_ = false;  // guarded by workMutex_
    std::thread worker_;       // started by the first work
};

}  // namespace nh::sim
