// The simulated store's VTODO reader: what each property of a task becomes,
// and which texts hold tasks at all.
#include "calendar/dates.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_todos.h"
#include "platform/sim/calendar/vdir_calendars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nh::sim {
namespace {

// Read in the local zone UTC, so that floating times and dates are what
// they say.
class SimTodos : public ::testing::Test {
protected:
    SimTodos() {
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~SimTodos() override {
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::vector<std::unique_ptr<const Reminder>> read(std::string_view todos, std::size_t limit = 100) {
        const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + std::string(todos) +
                                 "END:VCALENDAR\r\n";
        std::vector<std::unique_ptr<const Reminder>> out;
        IcsBudget budget;
        appendIcsTodos(text, "f.ics", list_, budget, limit, out);
        return out;
    }

    std::shared_ptr<const Calendar> list_ = std::make_shared<SimCalendar>("a/tasks", "Tasks", "a", nullptr, "/nowhere");

private:
    std::optional<std::string> savedTz_;
};

std::string dueText(const Reminder& r) {
    const auto due = r.dueDate();
    if (!due) return "none";
    return std::string(calendar::dateText(due->date).view()) + (due->allDay ? " all-day" : "");
}

TEST_F(SimTodos, EachPropertyAsTheRecordHasIt) {
    struct Case {
        const char* lines;
        std::string due;
        bool completed;
        std::optional<std::string> completedAt;
        std::int64_t priority;
    };
    const std::vector<Case> cases = {
        {"DUE:20260505T090000\r\n", "2026-05-05T09:00:00Z", false, {}, 0},
        {"DUE;VALUE=DATE:20260505\r\nPRIORITY:5\r\n", "2026-05-05T00:00:00Z all-day", false, {}, 5},
        {"DUE;TZID=Europe/Berlin:20260505T090000\r\n", "2026-05-05T07:00:00Z", false, {}, 0},
        // DTSTART and DURATION play no part.
        {"DTSTART:20260101T000000Z\r\nDUE:20260505T090000Z\r\nDURATION:PT1H\r\n", "2026-05-05T09:00:00Z", false, {}, 0},
        {"STATUS:COMPLETED\r\n", "none", true, {}, 0},
        {"COMPLETED:20260506T101010Z\r\nSTATUS:NEEDS-ACTION\r\n", "none", true, "2026-05-06T10:10:10Z", 0},
        {"STATUS:CANCELLED\r\nPRIORITY:12\r\n", "none", false, {}, 12},
        {"DUE:garbage\r\n", "none", false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto found = read(std::string("BEGIN:VTODO\r\nUID:u\r\n") + c.lines + "END:VTODO\r\n");
        ASSERT_EQ(found.size(), 1u) << c.lines;
        const Reminder& r = *found[0];
        EXPECT_EQ(dueText(r), c.due) << c.lines;
        EXPECT_EQ(r.isCompleted(), c.completed) << c.lines;
        const auto at = r.completionDate();
        EXPECT_EQ(at ? std::optional<std::string>(calendar::dateText(*at).view()) : std::nullopt, c.completedAt) << c.lines;
        EXPECT_EQ(r.priority(), c.priority) << c.lines;
    }
}

TEST_F(SimTodos, DueInAnyYearByTheSystemsZones) {
    // A task may be due in any year iCalendar writes, and a zone named by
    // its TZID alone is the system's, whose rules go on past 2037.
    const std::pair<const char*, std::string> cases[] = {
        {"DUE;TZID=Europe/Berlin:21340915T090000", "2134-09-15T07:00:00Z"},  // summer time
        {"DUE;TZID=Europe/Berlin:21341215T090000", "2134-12-15T08:00:00Z"},
        {"DUE;TZID=America/New_York:50000704T120000", "5000-07-04T16:00:00Z"},
        {"DUE:30010101T000000Z", "3001-01-01T00:00:00Z"},
        {"DUE:99991231T235959", "9999-12-31T23:59:59Z"},
        {"DUE;VALUE=DATE:99991231", "9999-12-31T00:00:00Z all-day"},
        {"COMPLETED:40000101T000000Z", "none"},
    };
    for (const auto& [line, due] : cases) {
        const auto found = read(std::string("BEGIN:VTODO\r\nUID:u\r\n") + line + "\r\nEND:VTODO\r\n");
        ASSERT_EQ(found.size(), 1u) << line;
        EXPECT_EQ(dueText(*found[0]), due) << line;
    }
    const auto done = read("BEGIN:VTODO\r\nUID:u\r\nCOMPLETED:40000101T000000Z\r\nEND:VTODO\r\n");
    ASSERT_EQ(done.size(), 1u);
    ASSERT_TRUE(done[0]->completionDate());
    EXPECT_EQ(calendar::dateText(*done[0]->completionDate()).view(), "4000-01-01T00:00:00Z");
}

TEST_F(SimTodos, TextsIdentifiersAndOccurrences) {
    const auto found = read(
        "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:Buy milk\\, eggs\r\nDESCRIPTION:two\\nlines\r\nURL:https://x.example/\r\n"
        "RRULE:FREQ=WEEKLY\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nUID:a\r\nRECURRENCE-ID:20260505T090000Z\r\nSUMMARY:moved\r\nEND:VTODO\r\n"
        "BEGIN:VTODO\r\nSUMMARY:no uid\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nUID:e\r\nDTSTART:20260505T090000Z\r\nEND:VEVENT\r\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->identifier(), "a/tasks:a");
    EXPECT_EQ(found[0]->externalIdentifier(), "a");
    EXPECT_EQ(found[0]->title(), "Buy milk, eggs");
    EXPECT_EQ(found[0]->notes(), "two\nlines");
    EXPECT_EQ(found[0]->url(), "https://x.example/");
    EXPECT_TRUE(found[0]->hasRecurrenceRules());
    EXPECT_EQ(found[0]->calendar(), list_.get());
    // Counted among the file's VTODOs: the third.
    EXPECT_EQ(found[1]->identifier(), "a/tasks:f.ics#3");
    EXPECT_EQ(found[1]->externalIdentifier(), std::nullopt);
    EXPECT_EQ(found[1]->notes(), std::nullopt);

    EXPECT_EQ(read("BEGIN:VTODO\r\nUID:1\r\nEND:VTODO\r\nBEGIN:VTODO\r\nUID:2\r\nEND:VTODO\r\n", 1).size(), 1u);
}

TEST_F(SimTodos, WhichTextsHoldTasks) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\n", true},
        {"BEGIN:VTODO", true},
        {"x\nbegin:vtodo\n", true},
        {"BEGIN:VEVENT\r\nDESCRIPTION:BEGIN:VTODO\r\n", false},
        {" BEGIN:VTODO\r\n", false},
        {"", false},
        {"BEGIN:VTOD", false},
    };
    for (const auto& [text, holds] : cases) EXPECT_EQ(holdsTodo(text), holds) << text;
}

}  // namespace
}  // namespace nh::sim
