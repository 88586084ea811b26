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

class MacReminder final : public Reminder {
public:
    // Made on the queue the fetch completes on: it only keeps the objects,
    // and reads them where the helper builds records (the main thread).
    explicit MacReminder(EKReminder* reminder) : reminder_(reminder) {
        if (EKCalendar* calendar = reminder.calendar) list_ = std::make_unique<MacCalendar>(calendar);
    }

    std::optional<std::string_view> identifier() const override {
        return texts_.keepOptional(reminder_.calendarItemIdentifier);
    }
    std::optional<std::string_view> externalIdentifier() const override {
        return texts_.keepOptional(reminder_.calendarItemExternalIdentifier);
    }
    const Calendar* calendar() const override { return list_.get(); }
    std::optional<std::string_view> title() const override { return texts_.keepOptional(reminder_.title); }
    std::optional<std::string_view> notes() const override { return texts_.keepOptional(reminder_.notes); }
    std::optional<std::string_view> url() const override { return texts_.keepOptional(reminder_.URL.absoluteString); }
    std::int64_t priority() const override { return static_cast<std::int64_t>(reminder_.priority); }

    // The due date components in their zone, or, floating, in the system's
    // (the store's own reading); without an hour, all-day at that day's
    // midnight.
    std::optional<DueDate> dueDate() const override {
        NSDateComponents* components = reminder_.dueDateComponents;
        if (!components) return std::nullopt;
        NSCalendar* calendar = [[NSCalendar alloc] initWithCalendarIdentifier:NSCalendarIdentifierGregorian];
        if (!calendar) return std::nullopt;
        NSTimeZone* zone = components.timeZone;
        calendar.timeZone = zone ? zone : [NSTimeZone localTimeZone];
        NSDate* date = [calendar dateFromComponents:components];
        if (!date) return std::nullopt;
        return DueDate{dateOf(date), components.hour == NSDateComponentUndefined};
    }
    bool isCompleted() const override { return [reminder_ isCompleted]; }
    std::optional<Date> completionDate() const override {
        NSDate* date = reminder_.completionDate;
        if (!date) return std::nullopt;
        return dateOf(date);
    }
    bool hasRecurrenceRules() const override { return reminder_.hasRecurrenceRules; }

private:
    EKReminder* reminder_;
    std::unique_ptr<const MacCalendar> list_;
    KeptTexts texts_;
};

class MacEventStore final : public EventStore {
public:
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

    AuthorizationStatus authorizationStatus() override {
        return static_cast<AuthorizationStatus>([EKEventStore authorizationStatusForEntityType:EKEntityTypeEvent]);
    }

    void requestFullAccessToEvents(AccessCompletion completion) override {
        if (@available(macOS 14.0, *)) {
            // On the store's thread: nothing thrown may leave the block.
            [store_ requestFullAccessToEventsWithCompletion:^(BOOL granted, NSError*) {
              runGuarded([&] { completion(granted); });
            }];
        } else {
            // Callers ask for full access only from macOS 14 on; before it the
            // request for access to events is the one there is.
            requestAccessToEvents(std::move(completion));
        }
    }

    void requestAccessToEvents(AccessCompletion completion) override {
        [store_ requestAccessToEntityType:EKEntityTypeEvent
                               completion:^(BOOL granted, NSError*) {
                                 runGuarded([&] { completion(granted); });
                               }];
    }

    AuthorizationStatus reminderAuthorizationStatus() override {
        return static_cast<AuthorizationStatus>([EKEventStore authorizationStatusForEntityType:EKEntityTypeReminder]);
    }

    void requestFullAccessToReminders(AccessCompletion completion) override {
        if (@available(macOS 14.0, *)) {
            [store_ requestFullAccessToRemindersWithCompletion:^(BOOL granted, NSError*) {
              completion(granted);
            }];
        } else {
            requestAccessToReminders(std::move(completion));
        }
    }

    void requestAccessToReminders(AccessCompletion completion) override {
        [store_ requestAccessToEntityType:EKEntityTypeReminder
                               completion:^(BOOL granted, NSError*) {
                                 completion(granted);
                               }];
    }

    void reset() override { [store_ reset]; }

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
        if (chosen.count == 0) return completion({});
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
        // The completion runs on a queue of the store's; the reminders are
        // only wrapped there, and the helper moves them to the main thread
        // before it reads them.
        [store_ fetchRemindersMatchingPredicate:predicate
                                     completion:^(NSArray<EKReminder*>* _Nullable reminders) {
                                       // No exception may leave EventKit's queue: wrapping
                                       // that runs out of memory hands over none.
                                       std::vector<std::unique_ptr<const Reminder>> found;
                                       const bool wrapped = runGuarded([&] {
                                           found.reserve(reminders.count);
                                           for (EKReminder* reminder in reminders)
                                               found.push_back(std::make_unique<MacReminder>(reminder));
                                       });
                                       if (wrapped)
                                           completion(std::move(found));
                                       else
                                           completion(std::nullopt);
                                     }];
    }

private:
    EKEventStore* const store_ = [[EKEventStore alloc] init];
    std::function<void()> onChange_;                  // main thread only, once set
    std::atomic<bool> changeQueued_{false};           // a notification waits on the main queue
};

}  // namespace

EventStore& eventStore() {
    static MacEventStore store;
    return store;
}

}  // namespace nh::macos
