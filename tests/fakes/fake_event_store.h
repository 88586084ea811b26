#pragma once

#include "fakes/fake_colors.h"
#include "platform/event_store.h"

#include <string>
#include <vector>

namespace nh::test {

struct CalendarData {
    std::string id{};
    std::string title{};
    std::optional<std::string> account{};
    std::optional<FakeColor> color{};
};

struct ParticipantData {
    std::optional<std::string> name{};
    std::optional<std::string> url{};
    ParticipantStatus status = ParticipantStatus::unknown;
    bool me = false;
    ParticipantRole role = ParticipantRole::unknown;
    ParticipantType type = ParticipantType::unknown;
};

// A participant as `ParticipantData` gives it.
class FakeParticipant final : public Participant {
public:
    explicit FakeParticipant(ParticipantData data) : data_(std::move(data)) {}
    std::optional<std::string_view> name() const override { return data_.name; }
    std::optional<std::string_view> url() const override { return data_.url; }
    ParticipantStatus status() const override { return data_.status; }
    ParticipantRole role() const override { return data_.role; }
    ParticipantType type() const override { return data_.type; }
    bool isCurrentUser() const override { return data_.me; }

private:
    ParticipantData data_;
};

struct EventData {
    std::optional<std::string> identifier{};
    std::optional<std::string> externalIdentifier{};
    std::optional<std::string> calendarId{};  // none: the event has no calendar
    std::optional<std::string> title{};
    Date start{};
    Date end{};
    bool allDay = false;
    std::optional<std::string> location{};
    std::optional<std::string> url{};
    std::optional<std::string> notes{};
    std::optional<ParticipantData> organizer{};
    std::vector<ParticipantData> attendees{};
    EventStatus status = EventStatus::none;
    EventAvailability availability = EventAvailability::busy;
};

struct ReminderData {
    std::optional<std::string> identifier{};
    std::optional<std::string> externalIdentifier{};
    std::optional<std::string> listId{};  // none: the reminder has no list
    std::optional<std::string> title{};
    std::optional<std::string> notes{};
    std::optional<std::string> url{};
    std::int64_t priority = 0;
    std::optional<DueDate> due{};
    bool completed = false;
    std::optional<Date> completedAt{};
    bool recurring = false;
};

// A store of fixed calendars and events that records what is asked of it.
// A query returns every event listed, whatever its range, unless
// `searchesLikeThePlatform`: then the events that overlap the range (one of
// no length: that starts in it), cut to its first kMaxSearchRange, in the
// list's order.
struct FakeEventStore : EventStore {
    struct Query {
        Date start;
        Date end;
        std::vector<std::string> calendarIds;
    };

    std::function<void()> onChange;
    AuthorizationStatus status = AuthorizationStatus::fullAccess;
    std::vector<AccessCompletion> fullAccessRequests;  // waiting for the test to complete them
    std::vector<AccessCompletion> accessRequests;
    std::vector<std::string> calls;  // "status" and "reset", in order
    std::vector<CalendarData> calendarList;
    std::vector<EventData> eventList;
    std::vector<Query> queries;
    bool searchesLikeThePlatform = false;

    // Reminders: a fetch completes at once, on the calling thread (unless
    // held, above), with the reminders of the lists asked for that match the
    // query as the platform's predicates do, in the list's order.
    struct ReminderFetch {
        ReminderQuery query;
        std::vector<std::string> listIds;
    };
    AuthorizationStatus reminderStatus = AuthorizationStatus::fullAccess;
    std::vector<AccessCompletion> fullAccessReminderRequests;  // waiting for the test to complete them
    std::vector<AccessCompletion> reminderAccessRequests;
    std::vector<CalendarData> reminderListData;
    std::vector<ReminderData> reminderList;
    std::vector<ReminderFetch> reminderFetches;
    // What reminderRecordsPassedBound() says in the completions.
    bool reminderRecordsPassed = false;

    // The store's work: run at once on the calling thread, and what follows
    // it too, unless `holdWork`: then both wait in `heldWork` until the test
    // runs them (runHeldWork), as behind a slow store.
    struct Work {
        std::function<void()> work;
        std::function<void()> then;
    };
    bool holdWork = false;
    std::vector<Work> heldWork;
    void perform(std::function<void()> work, std::function<void()> then) override;
    // Runs the held work in order, each followed by what follows it.
    void runHeldWork();

    // Reminders fetches held instead of completed (`holdReminderFetches`),
    // each with what it found, for the test to complete late, or never.
    struct HeldFetch {
        RemindersCompletion completion;
        std::vector<std::unique_ptr<const Reminder>> found;
    };
    bool holdReminderFetches = false;
    std::vector<HeldFetch> heldReminderFetches;

    void observeChanges(std::function<void()> callback) override { onChange = std::move(callback); }
    AuthorizationStatus authorizationStatus() override {
        calls.push_back("status");
        return status;
    }
    void requestFullAccessToEvents(AccessCompletion completion) override {
        fullAccessRequests.push_back(std::move(completion));
    }
    void requestAccessToEvents(AccessCompletion completion) override { accessRequests.push_back(std::move(completion)); }
    AuthorizationStatus reminderAuthorizationStatus() override {
        calls.push_back("reminders status");
        return reminderStatus;
    }
    void requestFullAccessToReminders(AccessCompletion completion) override {
        fullAccessReminderRequests.push_back(std::move(completion));
    }
    void requestAccessToReminders(AccessCompletion completion) override {
        reminderAccessRequests.push_back(std::move(completion));
    }
    void reset() override { calls.push_back("reset"); }
    std::vector<std::shared_ptr<const Calendar>> calendars() override;
    std::vector<std::unique_ptr<const Event>> events(Date start, Date end,
                                                     std::span<const Calendar* const> calendars) override;
    std::vector<std::shared_ptr<const Calendar>> reminderLists() override;
    void fetchReminders(const ReminderQuery& query, std::span<const Calendar* const> lists,
                        RemindersCompletion completion) override;
    bool reminderRecordsPassedBound() const override { return reminderRecordsPassed; }
};

}  // namespace nh::test
