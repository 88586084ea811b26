#include "platform/macos/backends.h"

#include "base/guarded.h"
#include "platform/macos/calendar/color.h"
#include "platform/macos/dates.h"
#include "platform/macos/text.h"

#import <EventKit/EventKit.h>
#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace nh::macos {
namespace {

class MacCalendar final : public Calendar {
public:
    explicit MacCalendar(EKCalendar* calendar) : calendar_(calendar) {}

    std::string_view identifier() const override { return texts_.keep(calendar_.calendarIdentifier); }
    std::string_view title() const override { return texts_.keep(calendar_.title); }

    std::optional<std::string_view> sourceTitle() const override {
        EKSource* source = calendar_.source;
        if (!source) return std::nullopt;
        return texts_.keep(source.title);
    }

    const Color* color() const override {
        if (!color_) {
            CGColorRef color = calendar_.CGColor;
            if (!color) return nullptr;
            color_ = std::make_unique<MacColor>(CGColorRetain(color));
        }
        return color_.get();
    }

    EKCalendar* platformCalendar() const { return calendar_; }

private:
    EKCalendar* calendar_;
    KeptTexts texts_;
    mutable std::unique_ptr<const MacColor> color_;
};

// The seam passes the platform's raw values on.
static_assert(static_cast<std::int64_t>(ParticipantRole::nonParticipant) == EKParticipantRoleNonParticipant &&
              static_cast<std::int64_t>(ParticipantRole::chair) == EKParticipantRoleChair);
static_assert(static_cast<std::int64_t>(ParticipantType::group) == EKParticipantTypeGroup &&
              static_cast<std::int64_t>(ParticipantType::room) == EKParticipantTypeRoom);
static_assert(static_cast<std::int64_t>(EventStatus::canceled) == EKEventStatusCanceled);
static_assert(static_cast<std::int64_t>(EventAvailability::notSupported) == EKEventAvailabilityNotSupported &&
              static_cast<std::int64_t>(EventAvailability::unavailable) == EKEventAvailabilityUnavailable);

class MacParticipant final : public Participant {
public:
    explicit MacParticipant(EKParticipant* participant) : participant_(participant) {}

    std::optional<std::string_view> name() const override { return texts_.keepOptional(participant_.name); }
    std::optional<std::string_view> url() const override {
        return texts_.keepOptional(participant_.URL.absoluteString);
    }
    ParticipantStatus status() const override {
        return static_cast<ParticipantStatus>(participant_.participantStatus);
    }
    ParticipantRole role() const override { return static_cast<ParticipantRole>(participant_.participantRole); }
    ParticipantType type() const override { return static_cast<ParticipantType>(participant_.participantType); }
    bool isCurrentUser() const override { return [participant_ isCurrentUser]; }

private:
    EKParticipant* participant_;
    KeptTexts texts_;
};

class MacEvent final : public Event {
public:
    // The objects that the seam hands out by reference (calendar, organizer,
    // attendees) are wrapped once, so that they live as long as the event.
    explicit MacEvent(EKEvent* event) : event_(event) {
        if (EKCalendar* calendar = event.calendar) calendar_ = std::make_unique<MacCalendar>(calendar);
        if (EKParticipant* organizer = event.organizer) organizer_ = std::make_unique<MacParticipant>(organizer);
        NSArray<EKParticipant*>* attendees = event.attendees;
        attendees_.reserve(attendees.count);
        for (EKParticipant* attendee in attendees) attendees_.emplace_back(attendee);
    }

    std::optional<std::string_view> identifier() const override { return texts_.keepOptional(event_.eventIdentifier); }
    std::optional<std::string_view> externalIdentifier() const override {
        return texts_.keepOptional(event_.calendarItemExternalIdentifier);
    }
    const Calendar* calendar() const override { return calendar_.get(); }
    std::optional<std::string_view> title() const override { return texts_.keepOptional(event_.title); }
    Date startDate() const override { return dateOf(event_.startDate); }
    Date endDate() const override { return dateOf(event_.endDate); }
    bool isAllDay() const override { return [event_ isAllDay]; }
    std::optional<std::string_view> location() const override { return texts_.keepOptional(event_.location); }
    std::optional<std::string_view> url() const override { return texts_.keepOptional(event_.URL.absoluteString); }
    std::optional<std::string_view> notes() const override { return texts_.keepOptional(event_.notes); }
    const Participant* organizer() const override { return organizer_.get(); }
    std::size_t attendeeCount() const override { return attendees_.size(); }
    const Participant& attendee(std::size_t index) const override { return attendees_[index]; }
    EventStatus status() const override { return static_cast<EventStatus>(event_.status); }
    EventAvailability availability() const override { return static_cast<EventAvailability>(event_.availability); }

private:
    EKEvent* event_;
    std::unique_ptr<const MacCalendar> calendar_;
    std::unique_ptr<const MacParticipant> organizer_;
    std::vector<MacParticipant> attendees_;
    KeptTexts texts_;
};

// A reminder's list as a fetch names it: its identifier and title, copied
// on the store's queue, one for all the reminders of the list. A reminder's
// record names its list by the identifier alone; the list's colour and
// account are "reminders.lists"' to give.
class ListOfReminder final : public Calendar {
public:
    explicit ListOfReminder(EKCalendar* list)
        : identifier_(utf8(list.calendarIdentifier)), title_(utf8(list.title)) {}
    std::string_view identifier() const override { return identifier_; }
    std::string_view title() const override { return title_; }
    std::optional<std::string_view> sourceTitle() const override { return std::nullopt; }
    const Color* color() const override { return nullptr; }

private:
    std::string identifier_;
    std::string title_;
};

// What a fetch reads of a reminder, once, on the store's queue: the texts
// copied, the due date computed. It holds no EventKit object, so the helper
// reads it on its main thread while the store goes on (or resets) on its
// queue.
class MacReminder final : public Reminder {
public:
    // `gregorian`: the fetch's one calendar for reading due dates; its zone
    // is set for each reminder.
    MacReminder(EKReminder* reminder, std::shared_ptr<const ListOfReminder> list, NSCalendar* gregorian)
        : identifier_(optionalUtf8(reminder.calendarItemIdentifier)),
          externalIdentifier_(optionalUtf8(reminder.calendarItemExternalIdentifier)),
          list_(std::move(list)),
          title_(optionalUtf8(reminder.title)),
          notes_(optionalUtf8(reminder.notes)),
          url_(optionalUtf8(reminder.URL.absoluteString)),
          priority_(static_cast<std::int64_t>(reminder.priority)),
          due_(dueDateOf(reminder.dueDateComponents, gregorian)),
          completed_([reminder isCompleted]),
          recurring_(reminder.hasRecurrenceRules) {
        if (NSDate* date = reminder.completionDate) completionDate_ = dateOf(date);
    }

    std::optional<std::string_view> identifier() const override { return identifier_; }
    std::optional<std::string_view> externalIdentifier() const override { return externalIdentifier_; }
    const Calendar* calendar() const override { return list_.get(); }
    std::optional<std::string_view> title() const override { return title_; }
    std::optional<std::string_view> notes() const override { return notes_; }
    std::optional<std::string_view> url() const override { return url_; }
    std::int64_t priority() const override { return priority_; }
    std::optional<DueDate> dueDate() const override { return due_; }
    bool isCompleted() const override { return completed_; }
    std::optional<Date> completionDate() const override { return completionDate_; }
    bool hasRecurrenceRules() const override { return recurring_; }

private:
    // The due date components in their zone, or, floating, in the system's
    // (the store's own reading); without an hour, all-day at that day's
    // midnight.
    static std::optional<DueDate> dueDateOf(NSDateComponents* components, NSCalendar* gregorian) {
        if (!components || !gregorian) return std::nullopt;
        NSTimeZone* zone = components.timeZone;
        gregorian.timeZone = zone ? zone : [NSTimeZone localTimeZone];
        NSDate* date = [gregorian dateFromComponents:components];
        if (!date) return std::nullopt;
        return DueDate{dateOf(date), components.hour == NSDateComponentUndefined};
    }

    std::optional<std::string> identifier_;
    std::optional<std::string> externalIdentifier_;
    std::shared_ptr<const ListOfReminder> list_;
    std::optional<std::string> title_;
    std::optional<std::string> notes_;
    std::optional<std::string> url_;
    std::int64_t priority_;
    std::optional<DueDate> due_;
    bool completed_;
    std::optional<Date> completionDate_;
    bool recurring_;
};

// Every use of the store (EKEventStore and the objects it fetched) runs on
// one serial queue of its own, so that a slow query (seconds, on a large
// account) holds neither the main thread nor what it runs: the other
// requests, the window titles' deadline, the microphone's poll. Apple's
// reference of -[EKEventStore eventsMatchingPredicate:] says the method is
// synchronous and, for asynchronous behaviour, to run it on another thread
// with dispatch_async; one serial queue keeps the store and its objects to
// one thread at a time, in the order the helper asks.
class MacEventStore final : public EventStore {
public:
    void perform(std::function<void()> work, std::function<void()> then) override {
        // Both move to the heap as they are; the queue runs them in order.
        dispatch_async_f(queue_, new Work{this, std::move(work), std::move(then)}, runWork);
    }

    void observeChanges(std::function<void()> onChange) override {
        onChange_ = std::move(onChange);
        @autoreleasepool {
            // Only this store's notifications, taken on the thread that posts
            // them and moved to the main queue, one waiting at most: while the
            // main thread is busy, later ones are told by the one that waits.
            // The observer stays for the life of the process, so its token
            // is not kept.
            [[NSNotificationCenter defaultCenter] addObserverForName:EKEventStoreChangedNotification
                                                              object:store_
                                                               queue:nil
                                                          usingBlock:^(NSNotification*) {
                                                            if (changeQueued_.exchange(true)) return;
                                                            dispatch_async_f(dispatch_get_main_queue(), this,
                                                                             runChange);
                                                          }];
        }
    }

    // On the main thread: the waiting notification runs, and the next change
    // queues one again.
    static void runChange(void* context) {
        auto* self = static_cast<MacEventStore*>(context);
        self->changeQueued_.store(false);
        @autoreleasepool {
            runGuarded(self->onChange_);
        }
    }

    // On the store's queue: a reset asked for since the last work, the work,
    // then what follows it posted to the main queue.
    static void runWork(void* context) {
        std::unique_ptr<Work> next(static_cast<Work*>(context));
        @autoreleasepool {
            next->store->resetIfAsked();
            runGuarded(next->work);
            next->work = nullptr;  // what the work held goes here, on the store's queue
        }
        // What follows runs even when the work ran out of memory (it says
        // so); a post that finds no memory is tried again as the main thread
        // gives memory back.
        retryUntilDone([&] { dispatch_async_f(dispatch_get_main_queue(), new std::function<void()>(next->then), runThen); });
    }

    static void runThen(void* context) {
        std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(context));
        @autoreleasepool {
            runGuarded(*then);
        }
    }

    void resetIfAsked() {
        if (resetAsked_.exchange(false)) [store_ reset];
    }

    AuthorizationStatus authorizationStatus() override {
        return static_cast<AuthorizationStatus>([EKEventStore authorizationStatusForEntityType:EKEntityTypeEvent]);
    }

    // The permission requests are made on the store's queue, as every use
    // of the store is; their completions run on a thread of EventKit's, where
    // nothing thrown may leave the block.
    void requestFullAccessToEvents(AccessCompletion completion) override {
        if (@available(macOS 14.0, *)) {
            dispatch_async(queue_, ^{
              [store_ requestFullAccessToEventsWithCompletion:^(BOOL granted, NSError*) {
                runGuarded([&] { completion(granted); });
              }];
            });
        } else {
            // Callers ask for full access only from macOS 14 on; before it the
            // request for access to events is the one there is.
            requestAccessToEvents(std::move(completion));
        }
    }

    void requestAccessToEvents(AccessCompletion completion) override {
        dispatch_async(queue_, ^{
          [store_ requestAccessToEntityType:EKEntityTypeEvent
                                 completion:^(BOOL granted, NSError*) {
                                   runGuarded([&] { completion(granted); });
                                 }];
        });
    }

    AuthorizationStatus reminderAuthorizationStatus() override {
        return static_cast<AuthorizationStatus>([EKEventStore authorizationStatusForEntityType:EKEntityTypeReminder]);
    }

    void requestFullAccessToReminders(AccessCompletion completion) override {
        if (@available(macOS 14.0, *)) {
            dispatch_async(queue_, ^{
              [store_ requestFullAccessToRemindersWithCompletion:^(BOOL granted, NSError*) {
                runGuarded([&] { completion(granted); });
              }];
            });
        } else {
            requestAccessToReminders(std::move(completion));
        }
    }

    void requestAccessToReminders(AccessCompletion completion) override {
        dispatch_async(queue_, ^{
          [store_ requestAccessToEntityType:EKEntityTypeReminder
                                 completion:^(BOOL granted, NSError*) {
                                   runGuarded([&] { completion(granted); });
                                 }];
        });
    }

    // Done on the store's queue before the next work (runWork).
    void reset() override { resetAsked_.store(true); }

    std::vector<std::shared_ptr<const Calendar>> calendars() override {
        NSArray<EKCalendar*>* calendars = [store_ calendarsForEntityType:EKEntityTypeEvent];
        std::vector<std::shared_ptr<const Calendar>> all;
        all.reserve(calendars.count);
        for (EKCalendar* calendar in calendars) all.push_back(std::make_shared<MacCalendar>(calendar));
        return all;
    }

    std::vector<std::unique_ptr<const Event>> events(Date start, Date end,
                                                     std::span<const Calendar* const> calendars) override {
        NSMutableArray<EKCalendar*>* chosen = [NSMutableArray arrayWithCapacity:calendars.size()];
        for (const Calendar* calendar : calendars) {
            if (const auto* mac = dynamic_cast<const MacCalendar*>(calendar)) [chosen addObject:mac->platformCalendar()];
        }
        std::vector<std::unique_ptr<const Event>> found;
        // An empty list of calendars would mean every calendar to the store.
        if (chosen.count == 0) return found;
        NSPredicate* predicate = [store_ predicateForEventsWithStartDate:nsDate(start) endDate:nsDate(end) calendars:chosen];
        NSArray<EKEvent*>* events = [store_ eventsMatchingPredicate:predicate];
        found.reserve(events.count);
        for (EKEvent* event in events) {
            // The store always gives both dates; an event without one is left
            // out rather than dated 1970.
            if (!event.startDate || !event.endDate) continue;
            found.push_back(std::make_unique<MacEvent>(event));
        }
        return found;
    }

    std::vector<std::shared_ptr<const Calendar>> reminderLists() override {
        NSArray<EKCalendar*>* lists = [store_ calendarsForEntityType:EKEntityTypeReminder];
        std::vector<std::shared_ptr<const Calendar>> all;
        all.reserve(lists.count);
        for (EKCalendar* list in lists) all.push_back(std::make_shared<MacCalendar>(list));
        return all;
    }

    void fetchReminders(const ReminderQuery& query, std::span<const Calendar* const> lists,
                        RemindersCompletion completion) override {
        NSMutableArray<EKCalendar*>* chosen = [NSMutableArray arrayWithCapacity:lists.size()];
        for (const Calendar* list : lists) {
            if (const auto* mac = dynamic_cast<const MacCalendar*>(list)) [chosen addObject:mac->platformCalendar()];
        }
        // An empty list of calendars would mean every list to the store.
        if (chosen.count == 0) return completion(std::vector<std::unique_ptr<const Reminder>>());
        NSDate* start = query.start ? nsDate(*query.start) : nil;
        NSDate* end = query.end ? nsDate(*query.end) : nil;
        NSPredicate* predicate = nil;
        switch (query.kind) {
        case ReminderQuery::Kind::incomplete:
            predicate = [store_ predicateForIncompleteRemindersWithDueDateStarting:start ending:end calendars:chosen];
            break;
        case ReminderQuery::Kind::completed:
            predicate = [store_ predicateForCompletedRemindersWithCompletionDateStarting:start
                                                                                 ending:end
                                                                              calendars:chosen];
            break;
        case ReminderQuery::Kind::all:
            predicate = [store_ predicateForRemindersInCalendars:chosen];
            break;
        }
        // Floating due dates are read in the system's zone as it is now, not
        // as Foundation cached it when it was first asked.
        [NSTimeZone resetSystemTimeZone];
        // The completion runs on a queue of EventKit's; the reminders are
        // read on the store's queue (the store may be reset meanwhile, there
        // and only there), each once, into objects that hold nothing of
        // EventKit's, and handed over from there.
        auto done = std::make_shared<RemindersCompletion>(std::move(completion));
        dispatch_queue_t queue = queue_;
        [store_ fetchRemindersMatchingPredicate:predicate
                                     completion:^(NSArray<EKReminder*>* _Nullable reminders) {
                                       dispatch_async(queue, ^{
                                         @autoreleasepool {
                                             handOver(reminders, *done);
                                         }
                                       });
                                     }];
    }

    // On the store's queue: what a fetch found, read once, handed to
    // `completion`. No exception may leave the queue: reading that runs out
    // of memory hands over none.
    static void handOver(NSArray<EKReminder*>* _Nullable reminders, const RemindersCompletion& completion) {
        std::vector<std::unique_ptr<const Reminder>> found;
        const bool read = runGuarded([&] {
            // One calendar for every due date of the fetch, and one copy of
            // each list for all its reminders.
            NSCalendar* gregorian = [[NSCalendar alloc] initWithCalendarIdentifier:NSCalendarIdentifierGregorian];
            std::unordered_map<void*, std::shared_ptr<const ListOfReminder>> lists;
            found.reserve(reminders.count);
            for (EKReminder* reminder in reminders) {
                std::shared_ptr<const ListOfReminder> list;
                if (EKCalendar* calendar = reminder.calendar) {
                    auto& kept = lists[(__bridge void*)calendar];
                    if (!kept) kept = std::make_shared<ListOfReminder>(calendar);
                    list = kept;
                }
                found.push_back(std::make_unique<MacReminder>(reminder, std::move(list), gregorian));
            }
        });
        runGuarded([&] {
            if (read)
                completion(std::move(found));
            else
                completion(std::nullopt);
        });
    }

private:
    // A work given to perform(), on its way to the store's queue.
    struct Work {
        MacEventStore* store;
        std::function<void()> work;
        std::function<void()> then;
    };

    dispatch_queue_t const queue_ = dispatch_queue_create("native-helper.calendar-store", DISPATCH_QUEUE_SERIAL);
    EKEventStore* const store_ = [[EKEventStore alloc] init];
    std::atomic<bool> resetAsked_{false};  // reset() since the last work
    std::function<void()> onChange_;                  // main thread only, once set
    std::atomic<bool> changeQueued_{false};           // a notification waits on the main queue
};

}  // namespace

EventStore& eventStore() {
    static MacEventStore store;
    return store;
}

}  // namespace nh::macos
