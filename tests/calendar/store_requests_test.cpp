// The requests answered from the calendar store's own thread, on the fake
// store holding its work as a slow store would: the rest of the helper goes
// on meanwhile, each request is answered once (by the store, or at its
// deadline), and the requests in the store's hands are bounded.
#include "calendar/store_requests.h"
#include "support/requests.h"

#include <gtest/gtest.h>

namespace nh {
namespace {

struct StoreRequestsTest : ::testing::Test {
    test::FakeHelper f;
    StoreRequestsTest() {
        f.store.calendarList = {{"work", "Work", "Exchange", std::nullopt}};
        f.store.eventList = {{.identifier = "e1", .calendarId = "work", .title = "Planning"}};
        f.store.reminderListData = {{"tasks", "Tasks", "iCloud", std::nullopt}};
        f.store.reminderList = {{.identifier = "r1", .listId = "tasks", .title = "Call"}};
        f.store.holdWork = true;
    }
};

// Each request type whose work is the store's.
const char* const kStoreRequests[] = {
    R"({"id":1,"type":"calendar.list"})",
    R"({"id":1,"type":"calendar.events","from":"2026-05-01T00:00:00Z","to":"2026-05-02T00:00:00Z"})",
    R"({"id":1,"type":"reminders.lists"})",
    R"({"id":1,"type":"reminders.items"})",
};

TEST_F(StoreRequestsTest, ASlowStoreHoldsOnlyItsOwnRequests) {
    for (const char* request : kStoreRequests) {
        EXPECT_TRUE(test::messagesFor(f, request).empty()) << request << ": answered before the store worked";
        // The main thread goes on: "hello" is answered while the store works.
        EXPECT_TRUE(test::replyTo(f, R"({"id":2,"type":"hello"})").contains("result")) << request;
        f.sent.clear();
        f.store.runHeldWork();
        f.loop.runPosted();
        ASSERT_EQ(f.sent.size(), 1u) << request;
        EXPECT_TRUE(f.sent[0].contains("result")) << request << ": " << json::serialize(f.sent[0]);
        EXPECT_EQ(f.sent[0].at("id"), 1) << request;
        EXPECT_TRUE(f.loop.timers.empty()) << request << ": the deadline is stopped once answered";
        EXPECT_EQ(f.helper.storeRequests.requests(), 0u) << request;
    }
}

TEST_F(StoreRequestsTest, AStoreThatDoesNotAnswerInTimeIsAnsweredAtTheDeadlineOnce) {
    for (const char* request : kStoreRequests) {
        f.sent.clear();
        EXPECT_TRUE(test::messagesFor(f, request).empty()) << request;
        f.loop.fireTimers();
        EXPECT_EQ(f.sent, (std::vector<json::object>{{{"id", 1}, {"error", "timed-out"}}})) << request;
        // The store answers late: dropped.
        f.sent.clear();
        f.store.runHeldWork();
        f.loop.runPosted();
        f.loop.fireTimers();
        EXPECT_TRUE(f.sent.empty()) << request;
        EXPECT_EQ(f.helper.storeRequests.requests(), 0u) << request;
    }
}

TEST_F(StoreRequestsTest, TheRequestsInTheStoresHandsAreBounded) {
    std::vector<std::shared_ptr<void>> held;  // the places of requests the store holds
    while (auto place = f.helper.storeRequests.take(1)) held.push_back(std::move(place));
    EXPECT_EQ(held.size(), calendar::StoreRequests::kMostRequests);
    for (const char* request : kStoreRequests)
        EXPECT_EQ(test::replyTo(f, request), (json::object{{"id", 1}, {"error", "too-large"}})) << request;
    EXPECT_TRUE(f.store.heldWork.empty()) << "nothing was given to the store";

    // Vast arguments count too: a filter of more than the bytes the store may hold.
    held.clear();
    json::object events = json::parse(kStoreRequests[1]).as_object();
    events["calendars"] = json::array{json::string(std::string(calendar::StoreRequests::kMostBytes, 'c'))};
    EXPECT_EQ(test::replyTo(f, events), (json::object{{"id", 1}, {"error", "too-large"}}));
}

TEST_F(StoreRequestsTest, WorkThatRunsOutOfMemoryIsAnsweredNoMemory) {
    f.store.holdWork = false;
    calendar::answerFromStore(f.helper.storeRequests, f.platform, Replier(f.output, RequestId{json::value(7), ""}), 0,
                              [](EventStore&, calendar::StoreAnswer&) { throw std::bad_alloc(); });
    EXPECT_EQ(f.sent, (std::vector<json::object>{{{"id", 7}, {"error", "no-memory"}}}));
    EXPECT_TRUE(f.loop.timers.empty());
}

}  // namespace
}  // namespace nh
