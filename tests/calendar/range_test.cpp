// Ranges of any length asked of a store that searches four years at a time:
// the windows, the events across their edges, the order and the bound.
#include "calendar/range.h"
#include "calendar/records.h"
#include "core/json_writer.h"
#include "fakes/fake_event_store.h"

#include <gtest/gtest.h>

#include <set>

namespace nh {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::sys_days;
using namespace std::chrono_literals;

Date at(sys_days day, hours hour = 0h) { return Date{day + hour}; }

constexpr sys_days kFrom = std::chrono::year{2020} / 1 / 1;
// The first edge between two windows of a range from kFrom.
const Date kEdge = Date{kFrom + kMaxSearchRange};

struct Ranges : ::testing::Test {
    test::FakeEventStore store;
    std::vector<const Calendar*> chosen;
    std::vector<std::shared_ptr<const Calendar>> calendars;
    Ranges() {
        store.searchesLikeThePlatform = true;
        store.calendarList = {{"work", "Work", std::nullopt, std::nullopt}};
        calendars = store.calendars();
        chosen = {calendars.front().get()};
    }
    void add(std::string id, Date start, Date end) {
        store.eventList.push_back({.identifier = std::move(id), .calendarId = "work", .start = start, .end = end});
    }
    // "id@start-in-hours-from-kFrom" of each record, in order.
    std::vector<std::string> found(Date from, Date to, std::size_t limit = calendar::kMaxEventsPerQuery) {
        std::vector<std::string> out;
        for (const auto& e : calendar::eventsInRange(store, from, to, chosen, limit))
            out.push_back(std::string(*e->identifier()) + "@" +
                          std::to_string(std::chrono::floor<hours>(e->startDate() - Date{kFrom}).count()));
        return out;
    }
};

TEST_F(Ranges, ShortRangesAreOneSearchAndLongOnesConsecutiveWindows) {
    const Date to = at(kFrom + days(3 * 1461 + 10));
    found(at(kFrom), at(kFrom + days(1461)));
    ASSERT_EQ(store.queries.size(), 1u);
    EXPECT_EQ(store.queries[0].end, at(kFrom + days(1461)));
    store.queries.clear();
    found(at(kFrom), to);
    ASSERT_EQ(store.queries.size(), 4u);
    Date next = at(kFrom);
    for (const auto& q : store.queries) {
        EXPECT_EQ(q.start, next);
        EXPECT_LE(q.end - q.start, kMaxSearchRange);
        next = q.end;
    }
    EXPECT_EQ(next, to);
}

TEST_F(Ranges, AnEventAcrossAnEdgeComesOnceAndOtherOccurrencesStay) {
    add("across", kEdge - 1h, kEdge + 1h);
    // The same event's next occurrence, and an event alike in every way
    // within one window: neither is merged.
    add("across", kEdge + 24h, kEdge + 25h);
    add("twin", kEdge + 2h, kEdge + 3h);
    add("twin", kEdge + 2h, kEdge + 3h);
    // Longer than a window: given by three searches, kept once.
    add("long", kEdge - 2h, kEdge + days(1461) + 2h);
    const int edge = 1461 * 24;
    EXPECT_EQ(found(at(kFrom), at(kFrom + days(5000))),
              (std::vector<std::string>{"across@" + std::to_string(edge - 1), "long@" + std::to_string(edge - 2),
                                        "across@" + std::to_string(edge + 24), "twin@" + std::to_string(edge + 2),
                                        "twin@" + std::to_string(edge + 2)}));
}

TEST_F(Ranges, EventsExactlyOnAnEdge) {
    // An all-day event that ends at the edge, one that starts there, and an
    // event of no length there: each is given by one search only.
    add("dayBefore", kEdge - 24h, kEdge);
    add("dayAfter", kEdge, kEdge + 24h);
    add("instant", kEdge, kEdge);
    const int edge = 1461 * 24;
    EXPECT_EQ(found(at(kFrom), at(kFrom + days(2000))),
              (std::vector<std::string>{"dayBefore@" + std::to_string(edge - 24), "dayAfter@" + std::to_string(edge),
                                        "instant@" + std::to_string(edge)}));
}

TEST_F(Ranges, ADailyEventOverTenYearsGivesEveryDayOnce) {
    const int count = 3653;
    // From noon to noon, so that each edge falls inside an occurrence.
    for (int d = 0; d < count; ++d) add("daily", at(kFrom + days(d), 12h), at(kFrom + days(d + 1), 12h));
    const auto events = calendar::eventsInRange(store, at(kFrom), at(kFrom + days(count)), chosen);
    ASSERT_EQ(events.size(), static_cast<std::size_t>(count));
    for (int d = 0; d < count; ++d) EXPECT_EQ(events[d]->startDate(), at(kFrom + days(d), 12h)) << d;
    EXPECT_EQ(store.queries.size(), 3u);
}

TEST_F(Ranges, WindowByWindowEachInTheStoresOrder) {
    // The store gives the later window's events first, and within a window
    // not by start: each window's are kept as given, the windows in order.
    add("late-b", kEdge + 48h, kEdge + 49h);
    add("late-a", kEdge + 24h, kEdge + 25h);
    add("early-b", at(kFrom + days(2)), at(kFrom + days(2), 1h));
    add("early-a", at(kFrom + days(1)), at(kFrom + days(1), 1h));
    EXPECT_EQ(found(at(kFrom), at(kFrom + days(3000))),
              (std::vector<std::string>{"early-b@48", "early-a@24", "late-b@" + std::to_string(1461 * 24 + 48),
                                        "late-a@" + std::to_string(1461 * 24 + 24)}));
}

TEST_F(Ranges, TheBoundHoldsForTheWholeRange) {
    for (int year = 0; year < 40; ++year) add("yearly", at(kFrom + days(365 * year)), at(kFrom + days(365 * year), 1h));
    const auto events = found(at(kFrom), at(kFrom + days(365 * 40)), 6);
    EXPECT_EQ(events, (std::vector<std::string>{"yearly@0", "yearly@8760", "yearly@17520", "yearly@26280",
                                                "yearly@35040", "yearly@43800"}));
    // The windows after the one that reached the bound are not asked.
    EXPECT_EQ(store.queries.size(), 2u);
}

TEST_F(Ranges, AThousandYearsOfNothingAndBackwardRanges) {
    EXPECT_TRUE(found(at(kFrom), at(kFrom + days(365243))).empty());
    EXPECT_EQ(store.queries.size(), 250u);
    store.queries.clear();
    // A range that ends before it starts is asked as given, once.
    add("e", at(kFrom), at(kFrom, 1h));
    EXPECT_TRUE(found(at(kFrom + days(5000)), at(kFrom)).empty());
    ASSERT_EQ(store.queries.size(), 1u);
    EXPECT_EQ(store.queries[0].start, at(kFrom + days(5000)));
}

// The records are counted across the windows: once those found would take
// the written list past the bound, the later windows are not asked, and the
// list is past the bound when written, so the answer is "too-large" either
// way. Texts that escaping lengthens and addresses that decoding shortens
// are counted at their least, so the count never says "past" of a list that
// fits.
TEST_F(Ranges, RecordsPastTheBoundStopTheLaterWindows) {
    for (const bool plain : {true, false}) {
        store.eventList.clear();
        for (int i = 0; i < 6; ++i) {
            add("e" + std::to_string(i), at(kFrom + days(1461 * i + 1)), at(kFrom + days(1461 * i + 1), 1h));
            auto& e = store.eventList.back();
            e.notes = plain ? "notes" : "line\nand \"quotes\"";
            e.attendees = {{.name = "A", .url = plain ? "mailto:a@example.com" : "mailto:a%40example.com"}};
        }
        const Date to = at(kFrom + days(1461 * 6 + 10));
        const auto whole = calendar::eventsInRange(store, at(kFrom), to, chosen);
        ASSERT_EQ(whole.size(), 6u);
        std::string text;
        JsonWriter all(text);
        ASSERT_TRUE(calendar::writeEventRecords(all, whole, SIZE_MAX));
        for (std::size_t bound = 2; bound <= text.size() + 2; ++bound) {
            const std::string name = (plain ? "plain, bound " : "escaped, bound ") + std::to_string(bound);
            std::string written;
            JsonWriter out(written);
            const bool fits = calendar::writeEventRecords(out, whole, bound);
            store.queries.clear();
            bool passed = false;
            const auto found =
                calendar::eventsInRange(store, at(kFrom), to, chosen, calendar::kMaxEventsPerQuery, bound, &passed);
            if (plain) {
                EXPECT_EQ(passed, !fits) << name;
            }
            if (!passed) {
                EXPECT_EQ(found.size(), whole.size()) << name;
                continue;
            }
            EXPECT_FALSE(fits) << name;
            // The start of the answer, which is past the bound already.
            ASSERT_LE(found.size(), whole.size()) << name;
            EXPECT_EQ(store.queries.size(), found.size()) << name;  // one event a window
            for (std::size_t i = 0; i < found.size(); ++i)
                EXPECT_EQ(found[i]->identifier(), whole[i]->identifier()) << name;
            std::string start;
            JsonWriter part(start);
            EXPECT_FALSE(calendar::writeEventRecords(part, found, bound)) << name;
        }
    }
}

}  // namespace
}  // namespace nh
