// Calendar permission: the status texts, "calendar.status" and "calendar.request".
#include "calendar/permission.h"
#include "support/requests.h"

#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
}  // namespace nh
