// Calendar permission: the status texts, "calendar.status" and "calendar.request".
#include "calendar/permission.h"
#include "support/requests.h"

#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace nh {
namespace {

using A = AuthorizationStatus;

TEST(CalendarStatus, MapsBothModels) {
    struct Case {
        std::int64_t raw;
        const char* from14;
        const char* before14;
    };
    const Case cases[] = {
        {0, "notDetermined", "notDetermined"}, {1, "restricted", "restricted"}, {2, "denied", "denied"},
        {3, "fullAccess", "fullAccess"},       {4, "writeOnly", "fullAccess"},  {5, "fullAccess", "fullAccess"},
        {-1, "fullAccess", "fullAccess"},      {1000, "fullAccess", "fullAccess"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calendar::authorizationStatusText(static_cast<A>(c.raw), true), c.from14) << c.raw;
        EXPECT_EQ(calendar::authorizationStatusText(static_cast<A>(c.raw), false), c.before14) << c.raw;
    }
}

TEST(CalendarStatus, TheModelChangesAtMacOs14) {
    test::FakeHelper f;
    f.store.status = A::writeOnly;
    const std::pair<OsVersion, const char*> cases[] = {
        {{13, 6, 9}, "fullAccess"}, {{14, 0, 0}, "writeOnly"}, {{15, 1, 0}, "writeOnly"}};
    for (auto [version, text] : cases) {
        f.system.version = version;
        EXPECT_EQ(test::replyTo(f, json::object{{"id", 1}, {"type", "calendar.status"}, {"extra", true}}),
                  (json::object{{"id", 1}, {"result", text}}))
            << version.major;
    }
}

TEST(CalendarRequest, RepliesFromTheMainLoopAfterResetAndAFreshStatus) {
    test::FakeHelper f;
    f.store.status = A::notDetermined;
    handle(f.helper, json::object{{"id", "a"}, {"type", "calendar.request"}});
    handle(f.helper, json::object{{"id", "b"}, {"type", "calendar.request"}});
    EXPECT_TRUE(f.sent.empty());
    ASSERT_EQ(f.store.fullAccessRequests.size(), 2u);
    EXPECT_TRUE(f.store.accessRequests.empty());

    // The platform completes on threads of its own; nothing is sent from there.
    f.store.status = A::denied;
    f.store.calls.clear();
    std::thread([&] {
        f.store.fullAccessRequests[1](false);
        f.store.fullAccessRequests[0](true);
    }).join();
    EXPECT_TRUE(f.sent.empty());
    EXPECT_TRUE(f.store.calls.empty());

    f.loop.runPosted();
    ASSERT_EQ(f.sent.size(), 2u);
    // The granted flag is not the answer: the status after the decision is.
    EXPECT_EQ(f.sent[0], (json::object{{"id", "b"}, {"result", "denied"}}));
    EXPECT_EQ(f.sent[1], (json::object{{"id", "a"}, {"result", "denied"}}));
    EXPECT_EQ(f.store.calls, (std::vector<std::string>{"reset", "status", "reset", "status"}));
}

TEST(CalendarRequest, BeforeMacOs14AsksForAccess) {
    test::FakeHelper f;
    f.system.version = {13, 5, 0};
    f.store.status = A::fullAccess;
    handle(f.helper, json::object{{"id", 3}, {"type", "calendar.request"}});
    ASSERT_EQ(f.store.accessRequests.size(), 1u);
    EXPECT_TRUE(f.store.fullAccessRequests.empty());
    f.store.accessRequests[0](true);
    f.loop.runPosted();
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0], (json::object{{"id", 3}, {"result", "fullAccess"}}));
}

// The permission as the host sees it through each order of events: the
// user's decision, the platform's status (which may lag behind a grant made
// in this process, or change outside it without a notification reaching the
// helper), and the requests that read it. Each step is one of
//   "system <status>"       the platform's status changes to <status>
//   "request"                a "calendar.request" is sent (its reply waits)
//   "grant -> <text>"        the user decides on the oldest waiting request;
//   "refuse -> <text>"       its reply is <text>
//   "status -> <text>"       "calendar.status" answers <text>
//   "list -> ok|no-access"   "calendar.list" reads the calendars, or not
//   "resets <n>"             the store was reset n times since the last check
TEST(CalendarPermission, EachOrderOfEvents) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"granted while the platform's status lags",
         {"system notDetermined", "request", "grant -> fullAccess", "status -> fullAccess", "list -> ok",
          "system fullAccess", "status -> fullAccess", "list -> ok", "system denied", "status -> denied",
          "list -> no-access"}},
        {"the platform agrees before the reply",
         {"system notDetermined", "request", "system fullAccess", "grant -> fullAccess", "list -> ok"}},
        {"revoked before the platform ever agreed",
         {"system notDetermined", "request", "grant -> fullAccess", "system denied", "status -> denied",
          "list -> no-access", "system notDetermined", "status -> notDetermined", "list -> no-access"}},
        {"granted, then denied outside before the reply",
         {"system notDetermined", "request", "system denied", "grant -> denied", "status -> denied"}},
        {"refused while the status lags: no decision is made up",
         {"system notDetermined", "request", "refuse -> notDetermined", "status -> notDetermined",
          "list -> no-access"}},
        {"two requests waiting, one decision each",
         {"system notDetermined", "request", "request", "grant -> fullAccess", "grant -> fullAccess",
          "status -> fullAccess"}},
        {"granted in System Settings, no notification",
         {"system notDetermined", "status -> notDetermined", "resets 1", "status -> notDetermined", "resets 0",
          "system fullAccess", "list -> ok", "resets 1", "list -> ok", "resets 0"}},
        {"write-only access, then full access granted outside",
         {"system writeOnly", "list -> no-access", "resets 1", "system fullAccess", "list -> ok", "resets 1"}},
    };
    const std::map<std::string, AuthorizationStatus> statuses = {
        {"notDetermined", A::notDetermined}, {"denied", A::denied}, {"fullAccess", A::fullAccess},
        {"writeOnly", A::writeOnly}};
    for (const Case& c : cases) {
        test::FakeHelper f;
        std::size_t decided = 0;
        int id = 0;
        for (const std::string& step : c.steps) {
            SCOPED_TRACE(std::string(c.name) + ": " + step);
            const auto arrow = step.find(" -> ");
            const std::string verb = step.substr(0, step.find(' '));
            const std::string expected = arrow == std::string::npos ? "" : step.substr(arrow + 4);
            if (verb == "system") {
                f.store.status = statuses.at(step.substr(7));
            } else if (verb == "request") {
                handle(f.helper, json::object{{"id", ++id}, {"type", "calendar.request"}});
            } else if (verb == "grant" || verb == "refuse") {
                ASSERT_LT(decided, f.store.fullAccessRequests.size());
                f.sent.clear();
                f.store.fullAccessRequests[decided++](verb == "grant");
                f.loop.runPosted();
                ASSERT_EQ(f.sent.size(), 1u);
                EXPECT_EQ(f.sent[0].at("result"), json::value(expected.c_str()));
            } else if (verb == "status") {
                EXPECT_EQ(test::replyTo(f, R"({"id":0,"type":"calendar.status"})").at("result"),
                          json::value(expected.c_str()));
            } else if (verb == "list") {
                const auto reply = test::replyTo(f, R"({"id":0,"type":"calendar.list"})");
                EXPECT_EQ(reply.contains("result"), expected == "ok") << json::serialize(reply);
            } else if (verb == "resets") {
                EXPECT_EQ(std::count(f.store.calls.begin(), f.store.calls.end(), "reset"), std::stoi(step.substr(7)));
                f.store.calls.clear();
            } else {
                FAIL() << "no such step";
            }
        }
    }
}

}  // namespace
}  // namespace nh
