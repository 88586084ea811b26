#include "fakes/fake_event_store.h"

#include "base/guarded.h"

#include <algorithm>

namespace nh::test {
namespace {

class FakeCalendar final : public Calendar {
public:
    explicit FakeCalendar(CalendarData data) : data_(std::move(data)) {}
    std::string_view identifier() const override { return data_.id; }
    std::string_view title() const override { return data_.title; }
    std::optional<std::string_view> sourceTitle() const override { return data_.account; }
    const Color* color() const override { return data_.color ? &*data_.color : nullptr; }

private:
    CalendarData data_;
};

class FakeEvent final : public Event {
public:
    explicit FakeEvent(const EventData& data) : data_(data) {
        if (data.calendarId) calendar_.emplace(CalendarData{*data.calendarId, "", std::nullopt, std::nullopt});
        if (data.organizer) organizer_.emplace(*data.organizer);
        for (const auto& a : data.attendees) attendees_.emplace_back(a);
    }
    std::optional<std::string_view> identifier() const override { return data_.identifier; }
    std::optional<std::string_view> externalIdentifier() const override { return data_.externalIdentifier; }
    const Calendar* calendar() const override { return calendar_ ? &*calendar_ : nullptr; }
    std::optional<std::string_view> title() const override { return data_.title; }
    Date startDate() const override { return data_.start; }
    Date endDate() const override { return data_.end; }
    bool isAllDay() const override { return data_.allDay; }
    std::optional<std::string_view> location() const override { return data_.location; }
    std::optional<std::string_view> url() const override { return data_.url; }
    std::optional<std::string_view> notes() const override { return data_.notes; }
    const Participant* organizer() const override { return organizer_ ? &*organizer_ : nullptr; }
    std::size_t attendeeCount() const override { return attendees_.size(); }
    const Participant& attendee(std::size_t index) const override { return attendees_.at(index); }
    EventStatus status() const override { return data_.status; }
    EventAvailability availability() const override { return data_.availability; }

private:
    EventData data_;
    std::optional<FakeCalendar> calendar_;
    std::optional<FakeParticipant> organizer_;
    std::vector<FakeParticipant> attendees_;
};

class FakeReminder final : public Reminder {
public:
    explicit FakeReminder(const ReminderData& data) : data_(data) {
        if (data.listId) list_.emplace(CalendarData{*data.listId, "", std::nullopt, std::nullopt});
    }
    std::optional<std::string_view> identifier() const override { return data_.identifier; }
    std::optional<std::string_view> externalIdentifier() const override { return data_.externalIdentifier; }
    const Calendar* calendar() const override { return list_ ? &*list_ : nullptr; }
    std::optional<std::string_view> title() const override { return data_.title; }
    std::optional<std::string_view> notes() const override { return data_.notes; }
    std::optional<std::string_view> url() const override { return data_.url; }
    std::int64_t priority() const override { return data_.priority; }
    std::optional<DueDate> dueDate() const override { return data_.due; }
    bool isCompleted() const override { return data_.completed; }
    std::optional<Date> completionDate() const override { return data_.completedAt; }
    bool hasRecurrenceRules() const override { return data_.recurring; }

private:
    ReminderData data_;
    std::optional<FakeCalendar> list_;
};

// Whether `date` is in [start, end], a missing bound bounding nothing; no
// date is in a range only when neither bound is given.
bool inBounds(const std::optional<Date>& date, const ReminderQuery& query) {
    if (!query.start && !query.end) return true;
    if (!date) return false;
    return (!query.start || *date >= *query.start) && (!query.end || *date <= *query.end);
}

}  // namespace

std::vector<std::shared_ptr<const Calendar>> FakeEventStore::reminderLists() {
    std::vector<std::shared_ptr<const Calendar>> out;
    for (const auto& c : reminderListData) out.push_back(std::make_shared<FakeCalendar>(c));
    return out;
}

void FakeEventStore::fetchReminders(const ReminderQuery& query, std::span<const Calendar* const> lists,
                                    RemindersCompletion completion) {
    ReminderFetch fetch{query, {}};
    for (const Calendar* c : lists) fetch.listIds.emplace_back(c->identifier());
    std::vector<std::unique_ptr<const Reminder>> out;
    for (const auto& r : reminderList) {
        if (!r.listId || std::find(fetch.listIds.begin(), fetch.listIds.end(), *r.listId) == fetch.listIds.end())
            continue;
        bool matches = true;
        if (query.kind == ReminderQuery::Kind::incomplete)
            matches = !r.completed && inBounds(r.due ? std::optional<Date>(r.due->date) : std::nullopt, query);
        else if (query.kind == ReminderQuery::Kind::completed)
            matches = r.completed && inBounds(r.completedAt, query);
        if (matches) out.push_back(std::make_unique<FakeReminder>(r));
    }
    reminderFetches.push_back(std::move(fetch));
    if (holdReminderFetches) {
        heldReminderFetches.push_back(HeldFetch{std::move(completion), std::move(out)});
        return;
    }
    completion(std::move(out));
}

void FakeEventStore::perform(std::function<void()> work, std::function<void()> then) {
    if (holdWork) {
        heldWork.push_back(Work{std::move(work), std::move(then)});
        return;
    }
    runGuarded(work);
    then();
}

void FakeEventStore::runHeldWork() {
    auto held = std::move(heldWork);
    heldWork.clear();
    for (auto& next : held) {
        runGuarded(next.work);
        next.then();
    }
}

std::vector<std::shared_ptr<const Calendar>> FakeEventStore::calendars() {
    std::vector<std::shared_ptr<const Calendar>> out;
    for (const auto& c : calendarList) out.push_back(std::make_shared<FakeCalendar>(c));
    return out;
}

std::vector<std::unique_ptr<const Event>> FakeEventStore::events(Date start, Date end,
                                                                 std::span<const Calendar* const> calendars) {
    Query query{start, end, {}};
    for (const Calendar* c : calendars) query.calendarIds.emplace_back(c->identifier());
    queries.push_back(std::move(query));
    std::vector<std::unique_ptr<const Event>> out;
    if (searchesLikeThePlatform && end - start > kMaxSearchRange) end = start + kMaxSearchRange;
    for (const auto& e : eventList) {
        const bool overlaps = e.start < end && (e.end > start || (e.end <= e.start && e.start >= start));
        if (!searchesLikeThePlatform || overlaps) out.push_back(std::make_unique<FakeEvent>(e));
    }
    return out;
}

}  // namespace nh::test
