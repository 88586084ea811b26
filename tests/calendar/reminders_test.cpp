// The reminder requests on the fake store: their own permission, the query
// each request makes of the store, the order, bounds and records.
#include "calendar/reminders.h"
#include "calendar/dates.h"
#include "support/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace nh {
namespace {

using Kind = ReminderQuery::Kind;
using Handler = void (*)(Platform&, calendar::PermissionState&, const json::object&, const Replier&);

Date at(const char* text) { return *calendar::parseDate(text); }

// "reminders.request" with the Helper's waiting list, as the table binds it.
test::FakeHelper* current = nullptr;
void remindersRequest(Platform& platform, calendar::PermissionState& permission, const json::object& request,
                      const Replier& replier) {
    calendar::handleRemindersRequest(current->helper.waitingAccessRequests, platform, permission, request, replier);
}

// The store's requests with the Helper's bound on them, as the table binds them.
void reminderLists(Platform& platform, calendar::PermissionState& permission, const json::object& request,
                   const Replier& replier) {
    calendar::handleReminderLists(current->helper.storeRequests, platform, permission, request, replier);
}
void reminderItems(Platform& platform, calendar::PermissionState& permission, const json::object& request,
                   const Replier& replier) {
    calendar::handleReminderItems(current->helper.storeRequests, platform, permission, request, replier);
}

struct Reminders : ::testing::Test {
    test::FakeHelper f;
    Reminders() {
        current = &f;
        f.store.reminderListData = {{"tasks", "Tasks", "iCloud", std::nullopt}, {"shop", "Shopping", "", std::nullopt}};
        f.store.reminderList = {test::ReminderData{.identifier = "r1", .listId = "tasks", .title = "Call"}};
    }
    // Everything written for `line`, once the main loop has run what the
    // handler left for it.
    std::vector<json::object> messages(Handler handler, std::string_view line) {
        f.sent.clear();
        handler(f.platform, f.helper.remindersPermission, json::parse(line).as_object(),
                Replier(f.output, RequestId{json::value(1), ""}));
        f.loop.runPosted();
        return f.sent;
    }
    json::object reply(Handler handler, std::string_view line) {
        auto sent = messages(handler, line);
        EXPECT_EQ(sent.size(), 1u) << line;
        return sent.empty() ? json::object{} : sent.front();
    }
    json::object items(std::string_view line) { return reply(reminderItems, line); }
    std::vector<std::string> ids(const json::object& reply) {
        std::vector<std::string> out;
        for (const auto& record : reply.at("result").as_array())
            out.emplace_back(record.as_object().at("id").as_string());
        return out;
    }
};

TEST_F(Reminders, TheirPermissionIsTheirOwn) {
    // Events allowed, reminders not: nothing of reminders is read.
    f.store.status = AuthorizationStatus::fullAccess;
    for (auto status : {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted,
                        AuthorizationStatus::denied, AuthorizationStatus::writeOnly}) {
        f.store.reminderStatus = status;
        const json::object noAccess{{"id", 1}, {"error", "no-access"}};
        // Access comes before the arguments: a bad "from" is still "no-access".
        EXPECT_EQ(items(R"({"from":1})"), noAccess);
        EXPECT_EQ(reply(reminderLists, "{}"), noAccess);
    }
    EXPECT_TRUE(f.store.reminderFetches.empty());
    EXPECT_EQ(reply(calendar::handleRemindersStatus, "{}"), (json::object{{"id", 1}, {"result", "writeOnly"}}));
    // Reminders allowed, events not.
    f.store.status = AuthorizationStatus::denied;
    f.store.reminderStatus = AuthorizationStatus::fullAccess;
    EXPECT_EQ(reply(calendar::handleRemindersStatus, "{}"), (json::object{{"id", 1}, {"result", "fullAccess"}}));
    EXPECT_EQ(reply(reminderLists, "{}").at("result").as_array().size(), 2u);
    EXPECT_EQ(ids(items("{}")), (std::vector<std::string>{"r1"}));
}

TEST_F(Reminders, TheRequestAsksForRemindersAndAnswersLater) {
    f.store.reminderStatus = AuthorizationStatus::notDetermined;
    for (const OsVersion version : {OsVersion{14, 0, 0}, OsVersion{13, 6, 0}}) {
        f.system.version = version;
        f.store.fullAccessReminderRequests.clear();
        f.store.reminderAccessRequests.clear();
        f.helper.remindersPermission = {};
        EXPECT_TRUE(messages(remindersRequest, "{}").empty());
        auto& asked = version.major >= 14 ? f.store.fullAccessReminderRequests : f.store.reminderAccessRequests;
        ASSERT_EQ(asked.size(), 1u) << version.major;
        EXPECT_TRUE(f.store.fullAccessRequests.empty() && f.store.accessRequests.empty());
        asked.front()(true);  // granted; the platform still says notDetermined
        f.loop.runPosted();
        EXPECT_EQ(f.sent, (std::vector<json::object>{{{"id", 1}, {"result", "fullAccess"}}})) << version.major;
    }
}

TEST_F(Reminders, TheRequestWaitsInTheCalendarsListUnderItsBounds) {
    f.store.reminderStatus = AuthorizationStatus::notDetermined;
    std::vector<std::shared_ptr<void>> held;  // the places of "calendar.request"s waiting
    while (auto place = f.helper.waitingAccessRequests.take(1)) held.push_back(std::move(place));
    EXPECT_EQ(reply(remindersRequest, "{}"), (json::object{{"id", 1}, {"error", "too-large"}}));
    EXPECT_TRUE(f.store.fullAccessReminderRequests.empty());
    held.pop_back();
    EXPECT_TRUE(messages(remindersRequest, "{}").empty());
    EXPECT_EQ(f.helper.waitingAccessRequests.requests(), held.size() + 1);
}

TEST_F(Reminders, EachStateAsksTheStoreItsWay) {
    struct Case {
        const char* args;
        std::vector<ReminderQuery> fetches;
    };
    const Date from = at("2026-05-01T00:00:00Z"), to = at("2026-06-01T00:00:00Z");
    const std::vector<Case> cases = {
        {"{}", {{Kind::incomplete, {}, {}}}},
        {R"({"state":"open","from":"2026-05-01T00:00:00Z"})", {{Kind::incomplete, from, {}}}},
        {R"({"state":"completed","from":"2026-05-01T00:00:00Z","to":"2026-06-01T00:00:00Z"})",
         {{Kind::completed, from, to}}},
        {R"({"state":"completed"})", {{Kind::completed, {}, {}}}},
        {R"({"state":"all"})", {{Kind::all, {}, {}}}},
        {R"({"state":"all","to":"2026-06-01T00:00:00Z"})", {{Kind::incomplete, {}, to}, {Kind::completed, {}, to}}},
        // Any other state is the default.
        {R"({"state":"done"})", {{Kind::incomplete, {}, {}}}},
        {R"({"state":3})", {{Kind::incomplete, {}, {}}}},
    };
    for (const Case& c : cases) {
        f.store.reminderFetches.clear();
        EXPECT_TRUE(items(c.args).contains("result")) << c.args;
        ASSERT_EQ(f.store.reminderFetches.size(), c.fetches.size()) << c.args;
        for (std::size_t i = 0; i < c.fetches.size(); ++i) {
            const ReminderQuery& asked = f.store.reminderFetches[i].query;
            EXPECT_TRUE(asked.kind == c.fetches[i].kind && asked.start == c.fetches[i].start &&
                        asked.end == c.fetches[i].end)
                << c.args << ", fetch " << i;
        }
    }
}

TEST_F(Reminders, BadRangesAndListFilters) {
    for (const char* args : {R"({"from":null})", R"({"from":"2026-05-01"})", R"({"to":1714521600})",
                             R"({"from":"2026-05-01T00:00:00Z","to":"2026-05-02T00:00:00"})"})
        EXPECT_EQ(items(args), (json::object{{"id", 1}, {"error", "bad-range"}})) << args;
    EXPECT_TRUE(f.store.reminderFetches.empty());

    struct Case {
        const char* args;
        std::vector<std::string> lists;  // asked of the store; none: not asked
    };
    const std::vector<Case> cases = {
        {R"({"lists":["shop"]})", {"shop"}},
        {R"({"lists":["shop","tasks","shop","gone"]})", {"tasks", "shop"}},
        {R"({"lists":"shop"})", {"tasks", "shop"}},  // malformed: every list
        {R"({"lists":[]})", {}},
        {R"({"lists":["gone"]})", {}},
    };
    for (const Case& c : cases) {
        f.store.reminderFetches.clear();
        const auto answer = items(c.args);
        if (c.lists.empty()) {
            EXPECT_EQ(answer, (json::object{{"id", 1}, {"result", json::array()}})) << c.args;
            EXPECT_TRUE(f.store.reminderFetches.empty()) << c.args;
        } else {
            ASSERT_EQ(f.store.reminderFetches.size(), 1u) << c.args;
            EXPECT_EQ(f.store.reminderFetches[0].listIds, c.lists) << c.args;
        }
    }
}

TEST_F(Reminders, OrderedByDueDateNoneLastThenTitle) {
    const Date may1 = at("2026-05-01T09:00:00Z"), may2 = at("2026-05-02T00:00:00Z");
    f.store.reminderList = {
        {.identifier = "none-b", .listId = "tasks", .title = "b"},
        {.identifier = "may2", .listId = "tasks", .title = "a", .due = DueDate{may2, true}},
        {.identifier = "none-a", .listId = "shop", .title = "a"},
        {.identifier = "may1-z", .listId = "tasks", .title = "z", .due = DueDate{may1}},
        {.identifier = "may1-untitled", .listId = "tasks", .due = DueDate{may1}},
        {.identifier = "none-a-again", .listId = "tasks", .title = "a"},
    };
    EXPECT_EQ(ids(items("{}")),
              (std::vector<std::string>{"may1-untitled", "may1-z", "may2", "none-a", "none-a-again", "none-b"}));
}

TEST_F(Reminders, RecordsHoldEveryMember) {
    f.store.reminderList = {
        {.identifier = "r1", .externalIdentifier = "uid-1", .listId = "tasks", .title = "Pay \"rent\"",
         .notes = "by transfer", .url = "https://bank.example/", .priority = 1,
         .due = DueDate{at("2026-05-01T22:00:00Z"), true}, .completed = true,
         .completedAt = at("2026-05-01T10:15:30.900Z"), .recurring = true},
    };
    const auto answer = items(R"({"state":"all"})");
    const json::array expected = {
        json::object{{"id", "r1"}, {"externalId", "uid-1"}, {"listId", "tasks"}, {"title", "Pay \"rent\""},
                     {"notes", "by transfer"}, {"url", "https://bank.example/"}, {"priority", 1},
                     {"due", "2026-05-01T22:00:00Z"}, {"dueAllDay", true}, {"completed", true},
                     {"completedAt", "2026-05-01T10:15:30Z"}, {"recurring", true}},
    };
    EXPECT_EQ(answer, (json::object{{"id", 1}, {"result", expected}}));
    for (auto [given, answered] : std::vector<std::pair<std::int64_t, std::int64_t>>{{-1, 0}, {0, 0}, {5, 5}, {9, 9}, {10, 9}})
        EXPECT_EQ(calendar::reminderPriority(given), answered) << given;
}

TEST_F(Reminders, AtMostAHundredThousandAndNeverAPartOfTooMany) {
    f.store.reminderList.assign(calendar::kMaxRemindersPerQuery, {.identifier = "r", .listId = "tasks"});
    f.store.reminderList.push_back({.identifier = "first", .listId = "tasks", .due = DueDate{at("2026-05-01T00:00:00Z")}});
    const auto records = items("{}").at("result").as_array();
    ASSERT_EQ(records.size(), calendar::kMaxRemindersPerQuery);
    EXPECT_EQ(records.front().as_object().at("id"), "first") << "the first ones in the answer's order are kept";

    f.store.reminderList.assign(5, {.identifier = "r", .listId = "tasks",
                                    .notes = std::string(calendar::kMaxRemindersResultBytes / 5, 'n')});
    EXPECT_EQ(items("{}"), (json::object{{"id", 1}, {"error", "too-large"}}));
}

// A store that stopped gathering at the bound is answered "too-large",
// whatever the request's other fetch finds.
TEST_F(Reminders, TooLargeWhenTheStorePassedTheBound) {
    f.store.reminderRecordsPassed = true;
    EXPECT_EQ(items(R"({"state":"all","from":"2026-01-01T00:00:00Z"})"), (json::object{{"id", 1}, {"error", "too-large"}}));
    EXPECT_EQ(items("{}"), (json::object{{"id", 1}, {"error", "too-large"}}));
    f.store.reminderRecordsPassed = false;
    EXPECT_EQ(ids(items("{}")), (std::vector<std::string>{"r1"}));
}

TEST_F(Reminders, AFetchThatNeverCompletesIsAnsweredAtItsDeadlineAndALateOneIsDropped) {
    f.store.holdReminderFetches = true;
    EXPECT_TRUE(messages(reminderItems, "{}").empty()) << "nothing before the store completes, or the deadline";
    ASSERT_EQ(f.store.heldReminderFetches.size(), 1u);
    ASSERT_EQ(f.loop.timers.size(), 1u);
    EXPECT_EQ(f.loop.timers.begin()->second.interval,
              std::chrono::duration_cast<std::chrono::milliseconds>(calendar::kStoreAnswerTimeout));

    f.loop.fireTimers();
    EXPECT_EQ(f.sent, (std::vector<json::object>{{{"id", 1}, {"error", "timed-out"}}}));
    EXPECT_TRUE(f.loop.timers.empty()) << "the deadline fires once";
    // The fetch is still the platform's: its place stays taken until the
    // platform lets its completion go.
    EXPECT_EQ(f.helper.storeRequests.requests(), 1u);

    // It completes late, on its thread: nothing more is sent.
    f.sent.clear();
    auto late = std::move(f.store.heldReminderFetches.front());
    f.store.heldReminderFetches.clear();
    late.completion(std::move(late.found));
    f.loop.runPosted();
    f.loop.fireTimers();
    EXPECT_TRUE(f.sent.empty());
    late = {};
    EXPECT_EQ(f.helper.storeRequests.requests(), 0u);

    // A fetch that completes in time is answered, and its deadline stopped.
    f.store.holdReminderFetches = false;
    EXPECT_EQ(ids(items("{}")), (std::vector<std::string>{"r1"}));
    EXPECT_TRUE(f.loop.timers.empty());
    EXPECT_EQ(f.helper.storeRequests.requests(), 0u);
}

TEST_F(Reminders, FetchesInFlightAreBounded) {
    f.store.holdReminderFetches = true;
    for (std::size_t i = 0; i < calendar::StoreRequests::kMostRequests; ++i)
        ASSERT_TRUE(messages(reminderItems, "{}").empty()) << i;
    EXPECT_EQ(items("{}"), (json::object{{"id", 1}, {"error", "too-large"}})) << "no place: answered at once";
    EXPECT_EQ(f.store.heldReminderFetches.size(), calendar::StoreRequests::kMostRequests) << "and not fetched";

    // Answered at their deadline, the fetches still hold their places ...
    f.sent.clear();
    f.loop.fireTimers();
    EXPECT_EQ(f.sent.size(), calendar::StoreRequests::kMostRequests);
    EXPECT_EQ(items("{}"), (json::object{{"id", 1}, {"error", "too-large"}}));
    // ... until the platform lets them go.
    f.store.heldReminderFetches.clear();
    f.store.holdReminderFetches = false;
    EXPECT_EQ(ids(items("{}")), (std::vector<std::string>{"r1"}));
}

// A reminder whose due date and title count their reads, as a platform's
// that computes the due date (a calendar) and copies the title would cost.
class CountedReminder final : public Reminder {
public:
    CountedReminder(std::optional<DueDate> due, std::string title, std::size_t& reads)
        : due_(due), title_(std::move(title)), reads_(reads) {}
    std::optional<std::string_view> identifier() const override { return title_; }
    std::optional<std::string_view> externalIdentifier() const override { return std::nullopt; }
    const Calendar* calendar() const override { return nullptr; }
    std::optional<std::string_view> title() const override { return title_; }
    std::optional<std::string_view> notes() const override { return std::nullopt; }
    std::optional<std::string_view> url() const override { return std::nullopt; }
    std::int64_t priority() const override { return 0; }
    std::optional<DueDate> dueDate() const override {
        ++reads_;
        return due_;
    }
    bool isCompleted() const override { return false; }
    std::optional<Date> completionDate() const override { return std::nullopt; }
    bool hasRecurrenceRules() const override { return false; }

private:
    std::optional<DueDate> due_;
    std::string title_;
    std::size_t& reads_;
};

TEST(ReminderOrder, EachDueDateIsReadOncePerReminderNotPerComparison) {
    constexpr std::size_t kCount = 100000;
    std::size_t reads = 0;
    std::vector<std::unique_ptr<const Reminder>> reminders;
    reminders.reserve(kCount);
    const Date base = at("2026-01-01T00:00:00Z");
    for (std::size_t i = 0; i < kCount; ++i) {
        // Due dates in a scrambled order over a thousand days, every tenth none.
        std::optional<DueDate> due;
        if (i % 10 != 0) due = DueDate{base + std::chrono::days((i * 7919) % 1000)};
        reminders.push_back(std::make_unique<CountedReminder>(due, "t" + std::to_string(i % 97), reads));
    }
    calendar::sortReminders(reminders);
    EXPECT_EQ(reads, kCount);

    auto key = [](const Reminder& r) {
        const auto due = r.dueDate();
        return std::tuple(!due.has_value(), due ? due->date : Date{}, std::string(*r.title()));
    };
    for (std::size_t i = 1; i < kCount; ++i)
        ASSERT_LE(key(*reminders[i - 1]), key(*reminders[i])) << "out of order at " << i;
}

}  // namespace
}  // namespace nh
