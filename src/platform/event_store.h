#pragma once

#include "platform/colors.h"
#include "platform/date.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace nh {

// The platform's authorization for calendar events, as the raw value it
// reports. The named values are the platform's; it may report others.
enum class AuthorizationStatus : std::int64_t {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,  // "authorized" before macOS 14
    writeOnly = 4,   // macOS 14 and later
};

// A participant's answer to an invitation, as the raw value the platform
// reports; it may report values that are not named here.
enum class ParticipantStatus : std::int64_t {
    unknown = 0,
    pending = 1,
    accepted = 2,
    declined = 3,
    tentative = 4,
    delegated = 5,
    completed = 6,
    inProcess = 7,
};

// A participant's role in an event, as the raw value the platform reports
// (EKParticipantRole); it may report values that are not named here.
enum class ParticipantRole : std::int64_t {
    unknown = 0,
    required = 1,
    optional = 2,
    chair = 3,
    nonParticipant = 4,
};

// What kind of participant it is, as the raw value the platform reports
// (EKParticipantType); it may report values that are not named here.
enum class ParticipantType : std::int64_t {
    unknown = 0,
    person = 1,
    room = 2,
    resource = 3,
    group = 4,
};

// An event's status, as the raw value the platform reports (EKEventStatus);
// it may report values that are not named here.
enum class EventStatus : std::int64_t {
    none = 0,
    confirmed = 1,
    tentative = 2,
    canceled = 3,
};

// How an event shows its time to others, as the raw value the platform
// reports (EKEventAvailability); notSupported where the event's calendar
// keeps no availability. It may report values that are not named here.
enum class EventAvailability : std::int64_t {
    notSupported = -1,
    busy = 0,
    free = 1,
    tentative = 2,
    unavailable = 3,
};

// Texts returned by the objects below stay valid while the object lives.

// An event calendar of the store.
class Calendar {
public:
    virtual ~Calendar() = default;
    virtual std::string_view identifier() const = 0;
    virtual std::string_view title() const = 0;
    // The title of the calendar's source (the account holding it), or none
    // when the calendar has no source.
    virtual std::optional<std::string_view> sourceTitle() const = 0;
    // The calendar's colour, or none (null); owned by the calendar.
    virtual const Color* color() const = 0;
};

// An organizer or attendee of an event.
class Participant {
public:
    virtual ~Participant() = default;
    virtual std::optional<std::string_view> name() const = 0;
    // The absolute string of the participant's URL ("mailto:...", ...), or none.
    virtual std::optional<std::string_view> url() const = 0;
    virtual ParticipantStatus status() const = 0;
    virtual ParticipantRole role() const = 0;
    virtual ParticipantType type() const = 0;
    virtual bool isCurrentUser() const = 0;
};

// One event (one occurrence of a recurring event) fetched by a query.
class Event {
public:
    virtual ~Event() = default;
    virtual std::optional<std::string_view> identifier() const = 0;
    virtual std::optional<std::string_view> externalIdentifier() const = 0;
    // The event's calendar, or none (null); valid while the event lives.
    virtual const Calendar* calendar() const = 0;
    virtual std::optional<std::string_view> title() const = 0;
    virtual Date startDate() const = 0;
    virtual Date endDate() const = 0;
    virtual bool isAllDay() const = 0;
    virtual std::optional<std::string_view> location() const = 0;
    // The absolute string of the event's URL, or none.
    virtual std::optional<std::string_view> url() const = 0;
    virtual std::optional<std::string_view> notes() const = 0;
    // The organizer, or none (null).
    virtual const Participant* organizer() const = 0;
    // The attendees in the store's order; an event without attendees has none.
    virtual std::size_t attendeeCount() const = 0;
    virtual const Participant& attendee(std::size_t index) const = 0;
    virtual EventStatus status() const = 0;
    virtual EventAvailability availability() const = 0;
};

// When a reminder is due: the instant and whether it has a time of day. A
// due date written without a time zone (floating) is read in the system's
// zone, and one without a time of day at its midnight there, as the
// platform's calendar reads the date components it stores.
struct DueDate {
    Date date;
    bool allDay = false;
};

// One reminder fetched by a query; a recurring reminder is one object (the
// platform gives its current occurrence, not a series).
class Reminder {
public:
    virtual ~Reminder() = default;
    virtual std::optional<std::string_view> identifier() const = 0;
    virtual std::optional<std::string_view> externalIdentifier() const = 0;
    // The reminder's list, or none (null); valid while the reminder lives.
    virtual const Calendar* calendar() const = 0;
    virtual std::optional<std::string_view> title() const = 0;
    virtual std::optional<std::string_view> notes() const = 0;
    // The absolute string of the reminder's URL, or none.
    virtual std::optional<std::string_view> url() const = 0;
    // 0 for none, 1 (highest) to 9 (lowest) as the platform stores it; it may
    // report other values.
    virtual std::int64_t priority() const = 0;
    virtual std::optional<DueDate> dueDate() const = 0;
    virtual bool isCompleted() const = 0;
    virtual std::optional<Date> completionDate() const = 0;
    virtual bool hasRecurrenceRules() const = 0;
};

// Which reminders a fetch asks for, as the platform's three predicates do.
struct ReminderQuery {
    enum class Kind {
        // Incomplete ones due in [start, end]; with neither bound, every
        // incomplete one, also those without a due date.
        incomplete,
        // Completed ones completed in [start, end]; with neither bound, every
        // completed one.
        completed,
        // Every reminder; the bounds play no part.
        all,
    };
    Kind kind = Kind::incomplete;
    std::optional<Date> start;  // none: no bound on that side
    std::optional<Date> end;
};

// Called once when a fetch of reminders completes, with what was found, in
// the store's order, on a thread that is not the main one; none when the
// store found them but could not hand them over (out of memory). The
// reminders hold no object of the platform's: they may be read and
// destroyed on any thread.
using RemindersCompletion = std::function<void(std::optional<std::vector<std::unique_ptr<const Reminder>>> found)>;

// The longest range that one search of the platform's store covers: it
// searches four years (1,461 days) from the range's start and drops the rest
// without a word. Longer ranges are asked for in windows of this length.
inline constexpr std::chrono::days kMaxSearchRange{4 * 365 + 1};

// The most bytes the records of the events of one request may take on the
// wire (the text of the result array of "calendar.events").
inline constexpr std::size_t kMaxEventRecordsBytes = std::size_t{64} << 20;

// The same for the reminders of one request ("reminders.items").
inline constexpr std::size_t kMaxReminderRecordsBytes = std::size_t{64} << 20;

// Called once when a permission request completes, with whether access was
// granted, on a thread that is not the main one.
using AccessCompletion = std::function<void(bool granted)>;

// The calendar database. Its work runs on a thread of its own (perform()),
// so that a slow store (a large account's query can take seconds) holds
// only the store's requests queued behind it, never the main thread and so
// never the other requests, the timers or the pushes. From the main thread:
// perform(), reset(), the authorization statuses, the permission requests
// and observeChanges(); everything else only from work that perform() runs.
class EventStore {
public:
    virtual ~EventStore() = default;

    // Runs `work` on the store's own thread, one at a time, in the order
    // given, then posts `then` to the main loop (also when `work` ended in an
    // exception, which goes no further). Returns at once. Throws
    // std::bad_alloc, taking nothing, when no thread can take the work.
    // Main thread only.
    virtual void perform(std::function<void()> work, std::function<void()> then) = 0;

    // Registers `onChange`, called on the main thread after change
    // notifications of this store, for the life of the process. Notifications
    // that come while a call is still waiting to run are told by that call:
    // at most one waits, however fast the store changes while the main
    // thread is busy.
    virtual void observeChanges(std::function<void()> onChange) = 0;

    // The current authorization for events, read afresh on every call.
    virtual AuthorizationStatus authorizationStatus() = 0;

    // Asks the user for full access to events (macOS 14 and later) or for
    // access to events (before). Returns at once; `completion` runs exactly
    // once, later, on a thread of the platform's choosing: after the user's
    // answer, or at once when the permission was decided before.
    virtual void requestFullAccessToEvents(AccessCompletion completion) = 0;
    virtual void requestAccessToEvents(AccessCompletion completion) = 0;

    // The same for reminders, a permission of its own: a process may hold
    // one and not the other.
    virtual AuthorizationStatus reminderAuthorizationStatus() = 0;
    virtual void requestFullAccessToReminders(AccessCompletion completion) = 0;
    virtual void requestAccessToReminders(AccessCompletion completion) = 0;

    // Drops every object the store fetched before: on the store's thread,
    // before the work given to perform() from now on runs. Returns at once
    // and never fails.
    virtual void reset() = 0;

    // Every event calendar, in the store's order.
    virtual std::vector<std::shared_ptr<const Calendar>> calendars() = 0;

    // The events between `start` and `end` in `calendars` (not empty; each
    // one of this store's calendars), in the store's order. Like the
    // platform's, a store covers at most kMaxSearchRange from `start`.
    virtual std::vector<std::unique_ptr<const Event>> events(Date start, Date end,
                                                             std::span<const Calendar* const> calendars) = 0;

    // Whether a search since the last calls of calendars() stopped gathering
    // once the records of the events it had found passed
    // kMaxEventRecordsBytes, to hold no more than that: what it returned is
    // then a part, and the request is answered as too large. A store that
    // gathers every event says false.
    virtual bool eventRecordsPassedBound() const { return false; }

    // Every list of reminders, in the store's order.
    virtual std::vector<std::shared_ptr<const Calendar>> reminderLists() = 0;

    // Fetches the reminders of `query` in `lists` (not empty; each one of
    // this store's reminder lists, needed only during the call). Returns at
    // once; `completion` runs at most once, later, on a thread of the
    // platform's choosing. A fetch may never complete (the platform's has
    // been seen not to): the caller bounds how long it waits, and what the
    // completion holds is freed when the platform lets it go.
    virtual void fetchReminders(const ReminderQuery& query, std::span<const Calendar* const> lists,
                                RemindersCompletion completion) = 0;

    // Whether the fetch whose completion is running stopped gathering once
    // the records of the reminders it had found passed
    // kMaxReminderRecordsBytes, to hold no more than that: what it handed
    // over is then a part, and the request is answered as too large. Read
    // in the completion, on its thread. A store that gathers every reminder
    // says false.
    virtual bool reminderRecordsPassedBound() const { return false; }
};

}  // namespace nh
