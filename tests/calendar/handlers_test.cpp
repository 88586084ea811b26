// "calendar.list" and "calendar.events": the access check, the arguments and
// the calendar filter; the bounds of the "calendar.request"s that wait.
#include "calendar/handlers.h"
#include "support/requests.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

struct CalendarRequests : ::testing::Test {
    test::FakeHelper f;
    CalendarRequests() {
        f.store.calendarList = {{"work", "Work", "iCloud", std::nullopt}, {"home", "Home", "iCloud", std::nullopt}};
        f.store.eventList = {test::EventData{.identifier = "e1", .calendarId = "home"}};
    }
    // The calendars of each query the store was asked.
    std::vector<std::vector<std::string>> queried() const {
        std::vector<std::vector<std::string>> ids;
        for (const auto& q : f.store.queries) ids.push_back(q.calendarIds);
        return ids;
    }
};

TEST_F(CalendarRequests, WithoutFullAccessNothingIsRead) {
    for (auto status : {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted,
                        AuthorizationStatus::denied, AuthorizationStatus::writeOnly}) {
        f.store.status = status;
        // Access comes before the arguments: no "from" at all is still "no-access".
        EXPECT_EQ(test::replyTo(f, R"({"id":1,"type":"calendar.events"})"),
                  (json::object{{"id", 1}, {"error", "no-access"}}));
        EXPECT_EQ(test::replyTo(f, R"({"id":2,"type":"calendar.list"})"), (json::object{{"id", 2}, {"error", "no-access"}}));
    }
    EXPECT_TRUE(f.store.queries.empty());
}

TEST_F(CalendarRequests, AChangeResetsTheStoreBeforeTheHostHearsOfIt) {
    // What the store was asked by the time each push is written.
    struct CallsAtPush : Output {
        const std::vector<std::string>& calls;
        std::vector<std::vector<std::string>> seen;
        explicit CallsAtPush(const std::vector<std::string>& calls) : calls(calls) {}
        void writeLines(std::string_view) override { seen.push_back(calls); }
        void endIfClosed() override {}
    } output(f.store.calls);
    calendar::observeStoreChanges(f.platform, output);
    ASSERT_TRUE(f.store.onChange);
    f.store.onChange();  // a grant in System Settings, say
    f.store.onChange();
    EXPECT_EQ(output.seen, (std::vector<std::vector<std::string>>{{"reset"}, {"reset", "reset"}}));
}

TEST_F(CalendarRequests, ListsTheCalendars) {
    const auto reply = test::replyTo(f, R"({"id":1,"type":"calendar.list"})");
    EXPECT_EQ(reply.at("result").as_array().size(), 2u);
    f.store.calendarList.clear();
    EXPECT_EQ(test::replyTo(f, R"({"id":1,"type":"calendar.list"})"), (json::object{{"id", 1}, {"result", json::array()}}));
}

TEST_F(CalendarRequests, AResultPastTheBoundIsTooLargeNeverCut) {
    // Five records of a little more than a fifth of the bound.
    f.store.eventList.assign(5, test::EventData{.identifier = "e", .calendarId = "home",
                                                .notes = std::string(calendar::kMaxEventsResultBytes / 5, 'n')});
    EXPECT_EQ(test::replyTo(f, R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z","to":"2024-05-02T00:00:00Z"})"),
              (json::object{{"id", 1}, {"error", "too-large"}}));
}

TEST_F(CalendarRequests, BadRanges) {
    const char* lines[] = {
        R"({"id":1,"type":"calendar.events","to":"2024-05-02T00:00:00Z"})",
        R"({"id":1,"type":"calendar.events","from":null,"to":"2024-05-02T00:00:00Z"})",
        R"({"id":1,"type":"calendar.events","from":1714521600,"to":"2024-05-02T00:00:00Z"})",
        R"({"id":1,"type":"calendar.events","from":"2024-05-01","to":"2024-05-02T00:00:00Z"})",
        R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z"})",
        R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z","to":["2024-05-02T00:00:00Z"]})",
        R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z","to":"2024-05-02"})",
    };
    for (const char* line : lines) EXPECT_EQ(test::replyTo(f, line), (json::object{{"id", 1}, {"error", "bad-range"}})) << line;
    EXPECT_TRUE(f.store.queries.empty());
}

TEST_F(CalendarRequests, PassesTheRangeAsGivenEvenBackwards) {
    const auto reply =
        test::replyTo(f, R"({"id":1,"type":"calendar.events","from":"2024-05-02T00:00:00.250Z","to":"2024-05-01T02:00:00+02:00"})");
    ASSERT_EQ(reply.at("result").as_array().size(), 1u);
    EXPECT_EQ(reply.at("result").at(0).at("id"), "e1");
    ASSERT_EQ(f.store.queries.size(), 1u);
    EXPECT_EQ(f.store.queries[0].start.time_since_epoch().count(), 1714608000250);
    EXPECT_EQ(f.store.queries[0].end.time_since_epoch().count(), 1714521600000);
}

TEST_F(CalendarRequests, TheFilterChoosesCalendarsInTheStoresOrder) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"(["home","work"])", {"work", "home"}},
        {R"(["home","home","nope"])", {"home"}},
        // No list of texts: every calendar.
        {R"(null)", {"work", "home"}},
        {R"("home")", {"work", "home"}},
        {R"(["home",7])", {"work", "home"}},
        {R"({"home":true})", {"work", "home"}},
    };
    for (const auto& [filter, ids] : cases) {
        f.store.queries.clear();
        const auto reply = test::replyTo(
            f, std::string(R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z","to":"2024-05-08T00:00:00Z","calendars":)") +
                   filter + "}");
        EXPECT_EQ(reply.at("result").as_array().size(), 1u) << filter;
        EXPECT_EQ(queried(), std::vector<std::vector<std::string>>{ids}) << filter;
    }
}

TEST_F(CalendarRequests, AFilterOfManyIdsOverManyCalendars) {
    // 10,000 calendars; a filter of 100,000 ids naming every third of them,
    // backwards and twice, among ids of no calendar.
    f.store.calendarList.clear();
    for (int i = 0; i < 10000; ++i) f.store.calendarList.push_back({"cal-" + std::to_string(i), "", std::nullopt, std::nullopt});
    json::array filter;
    for (int i = 9999; i >= 0; --i) {
        if (i % 3 == 0) filter.emplace_back("cal-" + std::to_string(i));
    }
    for (int i = 0; i < 3334; ++i) filter.emplace_back("cal-" + std::to_string(3 * i));
    while (filter.size() < 100000) filter.emplace_back("none-" + std::to_string(filter.size()));
    json::object line{{"id", 1}, {"type", "calendar.events"}, {"from", "2024-05-01T00:00:00Z"},
                      {"to", "2024-05-08T00:00:00Z"}, {"calendars", filter}};
    EXPECT_EQ(test::replyTo(f, json::serialize(line)).at("result").as_array().size(), 1u);
    std::vector<std::string> chosen;
    for (int i = 0; i < 10000; i += 3) chosen.push_back("cal-" + std::to_string(i));
    EXPECT_EQ(queried(), std::vector<std::vector<std::string>>{chosen});
}

TEST_F(CalendarRequests, AnEmptySelectionNeverAsksTheStore) {
    for (const char* filter : {R"([])", R"(["nope","Work"])"}) {
        const auto reply = test::replyTo(
            f, std::string(R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z","to":"2024-05-08T00:00:00Z","calendars":)") +
                   filter + "}");
        EXPECT_EQ(reply, (json::object{{"id", 1}, {"result", json::array()}})) << filter;
    }
    f.store.calendarList.clear();
    EXPECT_EQ(test::replyTo(f, R"({"id":1,"type":"calendar.events","from":"2024-05-01T00:00:00Z","to":"2024-05-08T00:00:00Z"})")
                  .at("result"),
              json::array());
    EXPECT_TRUE(f.store.queries.empty());
}

// The "calendar.request"s waiting for the user are bounded in count and in
// the bytes of their ids; one past a bound is answered "too-large" at once,
// and a place is free again once a waiting one is answered, or dropped.
TEST_F(CalendarRequests, RequestsWaitingForTheUserAreBounded) {
    using Waiting = calendar::WaitingAccessRequests;
    f.store.status = AuthorizationStatus::notDetermined;
    const auto ask = [&](const json::value& id) {
        handle(f.helper, json::object{{"id", id}, {"type", "calendar.request"}});
    };
    for (std::size_t i = 0; i < Waiting::kMostRequests; ++i) ask(static_cast<std::int64_t>(i));
    EXPECT_TRUE(f.sent.empty());
    ask("past the count");
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0], (json::object{{"id", "past the count"}, {"error", "too-large"}}));
    // One granted (and let go, as the platform does): its place is free, and
    // its reply is the decision, though the fake store still says notDetermined.
    {
        const AccessCompletion done = std::move(f.store.fullAccessRequests.front());
        f.store.fullAccessRequests.erase(f.store.fullAccessRequests.begin());
        done(true);
    }
    f.loop.runPosted();
    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_EQ(f.sent[1], (json::object{{"id", 0}, {"result", "fullAccess"}}));
    ask("in the freed place");
    EXPECT_EQ(f.helper.waitingAccessRequests.requests(), Waiting::kMostRequests);
    // All dropped unanswered (a store that goes): every place is free.
    f.store.fullAccessRequests.clear();
    EXPECT_EQ(f.helper.waitingAccessRequests.requests(), 0u);

    // Ids: a few large ones fill the bytes, whatever their count.
    f.sent.clear();
    const std::string large(Waiting::kMostIdBytes / 3, 'i');
    for (int i = 0; i < 3; ++i) ask(json::string(large + std::to_string(i)));
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].at("error"), "too-large");
    EXPECT_EQ(f.store.fullAccessRequests.size(), 2u);
    ask(1);
    EXPECT_EQ(f.store.fullAccessRequests.size(), 3u);
}

}  // namespace
}  // namespace nh
