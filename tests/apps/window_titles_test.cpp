// "app.windowTitles" and "app.windows": permission, matching, the title
// filters, the window records and their order, and the deadline they share.
#include "apps/window_titles.h"
#include "support/requests.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace nh {
namespace {

using Ax = test::FakeAccessibility;

// The result of a request of `type` with `arguments` on the fakes; checks
// that every element handed out was released.
json::value resultOf(test::FakeHelper& f, std::string_view type, std::string_view arguments) {
    auto request = json::parse(arguments).as_object();
    request["id"] = 1;
    request["type"] = type;
    const json::object reply = test::replyTo(f, request);
    EXPECT_EQ(f.accessibility.alive, 0) << "an element was not released";
    const json::value* result = reply.if_contains("result");
    return result ? *result : json::value();
}

struct WindowTitlesTest : ::testing::Test {
    test::FakeHelper f;

    WindowTitlesTest() {
        f.workspace.running = {{"com.a", 1}, {std::nullopt, 2}, {"com.b", 3}, {"com.a", 4},
                               {"com.c", 5}, {"com.c", 6},       {"com.c", 7}, {"com.c", 8}};
        f.accessibility.apps = {
            {1, {0, AxValue::Kind::elements,
                 {Ax::title("A1"), Ax::title(""), Ax::title("A2"), Ax::failing(-25205),
                  Ax::ofKind(AxValue::Kind::other), Ax::ofKind(AxValue::Kind::none), Ax::title("A1")}}},
            {2, {0, AxValue::Kind::elements, {Ax::title("Nameless")}}},
            {3, {0, AxValue::Kind::elements, {Ax::title("B1")}}},
            {4, {0, AxValue::Kind::elements, {Ax::title("A again")}}},
            {5, {-25204, AxValue::Kind::none, {}}},        // the window query fails
            {6, {0, AxValue::Kind::other, {}}},            // answers with no array of elements
            {7, {0, AxValue::Kind::none, {}}},             // answers with no value
            {8, {-25212, AxValue::Kind::elements, {Ax::title("C")}}},  // an error with a value
        };
    }

    json::value titles(std::string_view arguments) { return resultOf(f, "app.windowTitles", arguments); }
};

TEST_F(WindowTitlesTest, MatchesAndFilters) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"bundleIds":["com.b","com.a"]})", R"(["A1","A2","A1","B1","A again"])"},
        {R"({"bundleIds":["com.a","com.a"]})", R"(["A1","A2","A1","A again"])"},
        {R"({"bundleIds":["COM.A","com.a "]})", R"([])"},
        {R"({"bundleIds":[""]})", R"(["Nameless"])"},
        {R"({"bundleIds":["com.c"]})", R"([])"},
        {R"({"bundleIds":[]})", R"([])"},
        {R"({})", R"([])"},
        {R"({"bundleIds":"com.a"})", R"([])"},
        {R"({"bundleIds":["com.a",5]})", R"([])"},
        {R"({"bundleIds":["com.a",null]})", R"([])"},
    };
    for (auto [arguments, expected] : cases) EXPECT_EQ(titles(arguments), json::parse(expected)) << arguments;
}

TEST_F(WindowTitlesTest, WithoutPermissionNothingIsAsked) {
    f.accessibility.isTrusted = false;
    EXPECT_EQ(titles(R"({"bundleIds":["com.a","com.b",""]})"), json::array());
    EXPECT_TRUE(f.accessibility.elementsMade.empty());
}

TEST_F(WindowTitlesTest, OnlyMatchingApplicationsAreQueried) {
    titles(R"({"bundleIds":["com.b","missing"]})");
    EXPECT_EQ(f.accessibility.elementsMade, (std::vector<std::int32_t>{3}));
}

TEST_F(WindowTitlesTest, TheHelpersOwnProcessIsNeverAsked) {
    // The helper runs as an application without a bundle identifier.
    const std::int32_t self = ::getpid();
    f.workspace.running.insert(f.workspace.running.begin() + 1, {std::nullopt, self});
    f.accessibility.apps[self] = {0, AxValue::Kind::elements, {Ax::title("Helper")}};
    EXPECT_EQ(titles(R"({"bundleIds":[""]})"), json::parse(R"(["Nameless"])"));
    EXPECT_EQ(f.accessibility.elementsMade, (std::vector<std::int32_t>{2}));
}

TEST_F(WindowTitlesTest, AnApplicationThatDoesNotAnswerInTimeHasNoTitlesAndIsNotAskedAgain) {
    // Application 9 answers its window query, then not the second title query
    // (its messaging timeout passed); 10 answers as usual.
    f.workspace.running = {{"com.hung", 9}, {"com.ok", 10}};
    f.accessibility.apps = {
        {9, {0, AxValue::Kind::elements,
             {Ax::title("H1"), Ax::failing(kAxErrorCannotComplete), Ax::title("H3"), Ax::title("H4")}}},
        {10, {0, AxValue::Kind::elements, {Ax::title("OK")}}},
    };
    EXPECT_EQ(titles(R"({"bundleIds":["com.hung","com.ok"]})"), json::parse(R"(["OK"])"));
    const std::string ms = " " + std::to_string(apps::kAxMessagingTimeout.count());
    EXPECT_EQ(f.accessibility.queries,
              (std::vector<std::string>{"9 AXWindows" + ms, "9/0 AXTitle" + ms, "9/1 AXTitle" + ms,
                                        "10 AXWindows" + ms, "10/0 AXTitle" + ms}));
}

TEST_F(WindowTitlesTest, EveryElementIsAskedWithTheShortTimeout) {
    titles(R"({"bundleIds":["com.a","com.b","com.c",""]})");
    ASSERT_FALSE(f.accessibility.queries.empty());
    const std::string ms = " " + std::to_string(apps::kAxMessagingTimeout.count());
    for (const auto& query : f.accessibility.queries)
        EXPECT_TRUE(query.ends_with(ms)) << query;
    EXPECT_LT(apps::kAxMessagingTimeout, std::chrono::seconds(1));
}

// One request waits at most kWindowTitlesDeadline for all the applications it
// asks: each application gets its share of what is left, each element what
// is left of the share (at most one answer's timeout), and what comes past
// the deadline is not asked. Time passes only in the fake's answers.
TEST_F(WindowTitlesTest, ARequestWaitsAtMostItsDeadline) {
    using std::chrono::milliseconds;
    const std::optional<milliseconds> never;
    // An application with `windows` windows titled "<pid>.<n>", answering
    // each query after `after`.
    auto app = [](std::int32_t pid, int windows, std::optional<milliseconds> after) {
        Ax::App a{0, AxValue::Kind::elements, {}, after};
        for (int i = 0; i < windows; ++i) a.windows.push_back(Ax::title(std::to_string(pid) + "." + std::to_string(i)));
        return a;
    };
    struct Case {
        const char* name;
        std::vector<Ax::App> apps;  // pids 1, 2, ... in running order
        const char* titles;
        std::vector<std::string> queries;  // "<pid>[/<window>] <timeout>"
    };
    const Case cases[] = {
        {"a slow live application with many windows runs out of its share",
         {app(1, 40, milliseconds(240))}, "[]", {"1 250", "1/0 250", "1/1 20"}},
        {"a hung application, then a live one with what is left",
         {app(1, 3, never), app(2, 2, milliseconds(0))}, R"(["2.0","2.1"])", {"1 250", "2 250", "2/0 250", "2/1 250"}},
        {"two hung applications use the deadline; the third is not asked",
         {app(1, 1, never), app(2, 1, never), app(3, 1, milliseconds(0))}, "[]", {"1 250", "2 250"}},
        {"a slow application within its share, and the next gets the rest",
         {app(1, 1, milliseconds(100)), app(2, 1, milliseconds(100)), app(3, 1, milliseconds(100))},
         R"(["1.0","2.0"])", {"1 250", "1/0 150", "2 250", "2/0 150", "3 100"}},
        {"many hung applications share the deadline evenly after one answer's timeout",
         {app(1, 1, never), app(2, 1, never), app(3, 1, never), app(4, 1, never)}, "[]", {"1 250", "2 250"}},
    };
    for (const Case& c : cases) {
        test::FakeHelper h;
        for (std::size_t i = 0; i < c.apps.size(); ++i) {
            const auto pid = static_cast<std::int32_t>(i + 1);
            h.workspace.running.push_back({"com.same", pid});
            h.accessibility.apps[pid] = c.apps[i];
        }
        const auto reply = test::replyTo(h, R"({"id":1,"type":"app.windowTitles","bundleIds":["com.same"]})");
        EXPECT_EQ(reply.at("result"), json::parse(c.titles)) << c.name;
        std::vector<std::string> queries;
        for (std::string query : h.accessibility.queries) {
            // "<pid> AXWindows 250" -> "<pid> 250"
            const auto name = query.find(' ');
            query.erase(name, query.find(' ', name + 1) - name);
            queries.push_back(query);
        }
        EXPECT_EQ(queries, c.queries) << c.name;
        EXPECT_LE(h.accessibility.took, apps::kWindowTitlesDeadline) << c.name;
        EXPECT_EQ(h.accessibility.alive, 0) << c.name;
    }
}

struct WindowsTest : ::testing::Test {
    test::FakeHelper f;
    using Policy = ActivationPolicy;

    WindowsTest() {
        f.workspace.running = {{"com.a", 1, "Alpha"},
                               {std::nullopt, 2, std::nullopt},
                               {"com.b", 3, "Beta", Policy::accessory},
                               {"com.b.helper", 4, "Beta Helper", Policy::prohibited},
                               {"com.c", 5, "Gamma"}};
        f.accessibility.apps = {
            {1, {0, AxValue::Kind::elements, {Ax::title("Inbox"), Ax::title("")}}},
            {2, {0, AxValue::Kind::elements, {Ax::title("Nameless")}}},
            {3, {0, AxValue::Kind::elements, {Ax::failing(-25212), Ax::ofKind(AxValue::Kind::other)}}},
            {4, {0, AxValue::Kind::elements, {Ax::title("Never asked")}}},
            {5, {0, AxValue::Kind::other, {}}},  // no array of windows: none
        };
        f.accessibility.apps[1].attributes = {
            {0,
             {{"AXPosition", Ax::point(0, 25)},
              {"AXSize", Ax::size(1440, 875)},
              {"AXMain", Ax::flag(true)},
              {"AXFocused", Ax::flag(true)},
              {"AXMinimized", Ax::flag(false)}}},
            {1,
             {{"AXPosition", Ax::point(-1280.5, 0)},  // on a screen left of the main one
              {"AXSize", Ax::size(300, 200.25)},
              {"AXMinimized", Ax::flag(true)}}},
        };
        f.accessibility.apps[3].attributes = {
            {0, {{"AXPosition", Ax::point(10, 10)}, {"AXMain", Ax::ofKind(AxValue::Kind::other)}}},  // no size
            {1,
             {{"AXPosition", Ax::size(10, 10)},  // a value of the wrong kind
              {"AXSize", Ax::size(10, 10)},
              {"AXFocused", Ax::failing(-25205)}}},
        };
    }

    json::value windows(std::string_view arguments) { return resultOf(f, "app.windows", arguments); }

    // "<pid>:<title>" of each record.
    std::vector<std::string> owners(std::string_view arguments) {
        std::vector<std::string> out;
        const json::value result = windows(arguments);
        if (!result.is_array()) return {"no array: " + json::serialize(result)};
        for (const auto& w : result.as_array())
            out.push_back(std::to_string(w.at("pid").as_int64()) + ":" + json::serialize(w.at("title")));
        return out;
    }
};

TEST_F(WindowsTest, EveryWindowIsARecordWithItsOwner) {
    EXPECT_EQ(windows(R"({"bundleIds":["com.a","com.b"]})"), json::parse(R"([
        {"bundleId":"com.a","pid":1,"name":"Alpha","title":"Inbox","bounds":{"x":0,"y":25,"width":1440,"height":875},
         "main":true,"focused":true,"minimized":false},
        {"bundleId":"com.a","pid":1,"name":"Alpha","title":"","bounds":{"x":-1280.5,"y":0,"width":300,"height":200.25},
         "main":false,"focused":false,"minimized":true},
        {"bundleId":"com.b","pid":3,"name":"Beta","title":null,"bounds":null,"main":false,"focused":false,"minimized":false},
        {"bundleId":"com.b","pid":3,"name":"Beta","title":null,"bounds":null,"main":false,"focused":false,"minimized":false}
    ])"));
    // Each window's six attributes, in turn.
    EXPECT_EQ(f.accessibility.queries,
              (std::vector<std::string>{"1 AXWindows 250", "1/0 AXTitle 250", "1/0 AXPosition 250", "1/0 AXSize 250",
                                        "1/0 AXMain 250", "1/0 AXFocused 250", "1/0 AXMinimized 250",
                                        "1/1 AXTitle 250", "1/1 AXPosition 250", "1/1 AXSize 250", "1/1 AXMain 250",
                                        "1/1 AXFocused 250", "1/1 AXMinimized 250", "3 AXWindows 250",
                                        "3/0 AXTitle 250", "3/0 AXPosition 250", "3/0 AXSize 250",
                                        "3/0 AXMain 250", "3/0 AXFocused 250", "3/0 AXMinimized 250",
                                        "3/1 AXTitle 250", "3/1 AXPosition 250", "3/1 AXSize 250",
                                        "3/1 AXMain 250", "3/1 AXFocused 250", "3/1 AXMinimized 250"}));
}

TEST_F(WindowsTest, WhichApplicationsAreAsked) {
    using Lines = std::vector<std::string>;
    const std::pair<const char*, Lines> cases[] = {
        // Absent: every application that may have windows, in running order.
        {R"({})", {R"(1:"Inbox")", R"(1:"")", "2:\"Nameless\"", "3:null", "3:null"}},
        {R"({"bundleIds":["com.b","com.a","com.a"]})", {R"(1:"Inbox")", R"(1:"")", "3:null", "3:null"}},
        {R"({"bundleIds":[""]})", {"2:\"Nameless\""}},
        {R"({"bundleIds":["COM.A","com.c"]})", {}},
        // One that may have none is never asked, even by name.
        {R"({"bundleIds":["com.b.helper"]})", {}},
        // Present and no list of texts: no application, as for titles.
        {R"({"bundleIds":[]})", {}},
        {R"({"bundleIds":null})", {}},
        {R"({"bundleIds":"com.a"})", {}},
        {R"({"bundleIds":["com.a",5]})", {}},
    };
    for (const auto& [arguments, expected] : cases) EXPECT_EQ(owners(arguments), expected) << arguments;
    for (std::int32_t pid : f.accessibility.elementsMade) EXPECT_NE(pid, 4);
}

TEST_F(WindowsTest, TheHelperAndApplicationsWithoutThePermissionAreNeverAsked) {
    f.workspace.running.insert(f.workspace.running.begin(), {std::nullopt, ::getpid(), "native-helper"});
    f.accessibility.apps[::getpid()] = {0, AxValue::Kind::elements, {Ax::title("Helper")}};
    EXPECT_EQ(owners(R"({"bundleIds":[""]})"), (std::vector<std::string>{"2:\"Nameless\""}));
    EXPECT_EQ(f.accessibility.elementsMade, (std::vector<std::int32_t>{2}));

    f.accessibility.isTrusted = false;
    f.accessibility.elementsMade.clear();
    EXPECT_EQ(windows(R"({})"), json::array());
    EXPECT_EQ(windows(R"({"bundleIds":["com.a"]})"), json::array());
    EXPECT_TRUE(f.accessibility.elementsMade.empty());
}

TEST_F(WindowsTest, AnApplicationThatDoesNotAnswerAnAttributeInTimeHasNoWindows) {
    // Application 1 answers its first window, then not the size of its
    // second; 2 answers as usual.
    f.workspace.running = {{"com.hung", 1, "Hung"}, {"com.ok", 2, "Fine"}};
    f.accessibility.apps = {
        {1, {0, AxValue::Kind::elements, {Ax::title("H1"), Ax::title("H2"), Ax::title("H3")}}},
        {2, {0, AxValue::Kind::elements, {Ax::title("OK")}}},
    };
    f.accessibility.apps[1].attributes[1]["AXSize"] = Ax::failing(kAxErrorCannotComplete);
    EXPECT_EQ(owners(R"({})"), (std::vector<std::string>{"2:\"OK\""}));
    EXPECT_EQ(std::count_if(f.accessibility.queries.begin(), f.accessibility.queries.end(),
                            [](const std::string& q) { return q.starts_with("1/2 "); }),
              0);
}

TEST_F(WindowsTest, ARequestWaitsAtMostTheDeadlineOfWindowTitles) {
    // A live application answering each query in 20 ms: its share (250 ms)
    // runs out in its third window, which has six attributes to ask; the
    // next application gets what is left.
    f.workspace.running = {{"com.slow", 1, "Slow"}, {"com.fast", 2, "Fast"}};
    f.accessibility.apps = {
        {1, {0, AxValue::Kind::elements, {Ax::title("S1"), Ax::title("S2"), Ax::title("S3")}, std::chrono::milliseconds(20)}},
        {2, {0, AxValue::Kind::elements, {Ax::title("F1")}}},
    };
    EXPECT_EQ(owners(R"({})"), (std::vector<std::string>{"2:\"F1\""}));
    EXPECT_LE(f.accessibility.took, apps::kWindowTitlesDeadline);
    ASSERT_FALSE(f.accessibility.queries.empty());
    EXPECT_EQ(f.accessibility.queries.back(), "2/0 AXMinimized 250");
}

}  // namespace
}  // namespace nh
