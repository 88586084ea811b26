// The reminder requests on the fake store: their own permission, the query
// each request makes of the store, the order, bounds and records.
#include "calendar/reminders.h"
#include "calendar/dates.h"
#include "support/requests.h"

#include <gtest/gtest.h>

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
    json::object items(std::string_view line) { return reply(calendar::handleReminderItems, line); }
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
        EXPECT_EQ(reply(calendar::handleReminderLists, "{}"), noAccess);
    }
    EXPECT_TRUE(f.store.reminderFetches.empty());
    EXPECT_EQ(reply(calendar::handleRemindersStatus, "{}"), (json::object{{"id", 1}, {"result", "writeOnly"}}));
    // Reminders allowed, events not.
    f.store.status = AuthorizationStatus::denied;
    f.store.reminderStatus = AuthorizationStatus::fullAccess;
    EXPECT_EQ(reply(calendar::handleRemindersStatus, "{}"), (json::object{{"id", 1}, {"result", "fullAccess"}}));
    EXPECT_EQ(reply(calendar::handleReminderLists, "{}").at("result").as_array().size(), 2u);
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

// A store that stopped gathering at the bound is answered "too-large", the
// request's second fetch not made; one that completes on the main thread is
// answered within the handler, so that pipelined requests never hold their
// results together while they wait to be sent.
TEST_F(Reminders, TooLargeWhenTheStorePassedTheBoundAndAnsweredAtOnce) {
    f.store.reminderRecordsPassed = true;
    EXPECT_EQ(items(R"({"state":"all","from":"2026-01-01T00:00:00Z"})"), (json::object{{"id", 1}, {"error", "too-large"}}));
    EXPECT_EQ(f.store.reminderFetches.size(), 1u);

    f.store.reminderRecordsPassed = false;
    for (int i = 0; i < 3; ++i) {
        f.sent.clear();
        calendar::handleReminderItems(f.platform, f.helper.remindersPermission, json::object{},
                                      Replier(f.output, RequestId{json::value(i), ""}));
        ASSERT_EQ(f.sent.size(), 1u) << "answered before the main loop runs again";
        EXPECT_EQ(f.sent[0].at("id"), i);
        EXPECT_EQ(f.sent[0].at("result").as_array().size(), 1u);
    }
}

}  // namespace
}  // namespace nh
