// Reading .ics text with libical: the estimate of its parse's peak, which
// keeps libical from ever running out of memory, and the line reader that
// every file goes through, events and tasks alike.
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_parse.h"
#include "platform/sim/calendar/ics_todos.h"
#include "platform/sim/calendar/vdir_calendars.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace nh::sim {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// `unit` repeated to `bytes` or a little more.
std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
}

std::string calendarOf(std::string_view body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:u\r\nDTSTART:20260101T090000Z\r\n" +
           std::string(body) + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The process's address space now, read without allocating.
std::uint64_t addressSpaceBytes() {
    char buffer[64] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    return std::strtoull(buffer, nullptr, 10) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

enum class Outcome { parsed, parsedToNothing, refused, crashed };

// Parses `text` in a child whose address space may grow by `room` bytes
// past what it holds: parsed (to a tree, or to nothing as components never
// closed are), refused before libical was entered
// (std::bad_alloc), or ended by a signal. The free memory the child's heap
// inherits is taken first, so that the parse finds none it did not ask for.
Outcome parseWithRoom(const std::string& text, std::uint64_t room) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(STDERR_FILENO);  // libical's warnings
        for (int i = 0; i < 64 && ::mallinfo2().fordblks > (64u << 10); ++i) {
            const std::size_t blocks = ::mallinfo2().fordblks / 256;
            for (std::size_t b = 0; b < blocks; ++b)
                if (!std::malloc(200)) break;
        }
        const rlimit limit{addressSpaceBytes() + room, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(9);
        try {
            const auto parsed = parseIcsText(text);
            ::_exit(parsed.root ? 0 : 8);
        } catch (const std::bad_alloc&) {
            ::_exit(3);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Outcome::parsed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 8) return Outcome::parsedToNothing;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return Outcome::refused;
    EXPECT_FALSE(WIFEXITED(status)) << "exit " << WEXITSTATUS(status);
    return Outcome::crashed;
}

// With exactly the estimated room, libical's parse completes, whatever the
// text's shape (the costliest per byte of each kind of line measured); with
// less, it is never entered: the parse is refused, and nothing crashes. The
// texts are small, as some shapes cost libical time quadratic in their lines.
TEST(IcsParse, TheEstimateHoldsLibicalsPeakAndLessIsRefusedBeforeLibical) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
    constexpr std::size_t kBytes = 12 << 10;
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"events", repeated("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250101T000000Z\r\nSUMMARY:s\r\nEND:VEVENT\r\n", kBytes)},
        {"attendees", calendarOf(repeated("ATTENDEE;CN=a;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:a@b\r\n", kBytes))},
        {"rules", calendarOf(repeated("RRULE:FREQ=DAILY\r\n", kBytes))},
        {"rules by VALUE", calendarOf(repeated("X-A;VALUE=RECUR:FREQ=DAILY\r\n", kBytes))},
        {"lines of no property", calendarOf(repeated("a\n", kBytes))},
        {"colons alone", calendarOf(repeated(":\r\n", kBytes))},
        {"empty values", calendarOf(repeated("X-A:\r\n", kBytes))},
        {"values that do not parse", calendarOf(repeated("DTSTART:x\r\n", kBytes))},
        {"parameters without =", calendarOf(repeated("X-A;B:v\r\n", kBytes))},
        {"long names", calendarOf(repeated("X-" + std::string(60, 'A') + ":v\r\n", kBytes))},
        {"nested components", calendarOf(repeated("BEGIN:X\r\n", kBytes))},
        {"one long line", calendarOf("DESCRIPTION:" + repeated("\\n", 256 << 10) + "\r\n")},
        {"one line folded", calendarOf("DESCRIPTION:x" + repeated("\r\n x", 256 << 10) + "\r\n")},
        {"lists of values", calendarOf("CATEGORIES" + repeated(";X=1", 400) + ":" + repeated("a,", 4000) + "a\r\n")},
        {"dates", calendarOf(repeated("RDATE:20250101T000000Z\r\n", kBytes))},
    };
    for (const Case& c : cases) {
        const std::uint64_t peak = icsParsePeakBytes(c.text);
        // The estimate, and the pages its check rounds up to.
        const Outcome whole = parseIcsText(c.text).root ? Outcome::parsed : Outcome::parsedToNothing;
        EXPECT_EQ(parseWithRoom(c.text, peak + (64 << 10)), whole) << c.name << ": " << peak << " bytes";
        EXPECT_EQ(parseWithRoom(c.text, peak / 2), Outcome::refused) << c.name;
    }
}

// A line whose parse would take more than any process gets (each of its
// values copying all its parameters) is not parsed at all: the file has no
// events, as one too large to read.
TEST(IcsParse, ATextTooCostlyToParseIsLeftUnread) {
    const std::string text = calendarOf("RDATE" + repeated(";X=1", 200000) + ":" +
                                        repeated("20250101T000000Z,", 40000) + "20250101T000000Z\r\n");
    EXPECT_GT(icsParsePeakBytes(text), kMaxIcsParseBytes);
    const auto parsed = parseIcsText(text);
    EXPECT_TRUE(parsed.tooCostly);
    EXPECT_FALSE(parsed.root);
    // Blank lines cost nothing: a file of them is no such text.
    EXPECT_LT(icsParsePeakBytes(std::string(8 << 20, '\n')), std::uint64_t{1} << 20);
}

// Every file, of events or of tasks, is handed to libical a line at a time,
// each byte once and each end of line looked for once: the time of a parse
// is linear in the text, whatever the length of its longest line (libical's
// own reading of a string looked for the end of the line again for every
// piece of it: one 8 MiB DESCRIPTION of a task took 7.8 s).
TEST(IcsParse, EveryFileIsReadLineByLineEachByteOnce) {
    const std::string longLine(8 << 20, 'n');
    const std::string events = calendarOf("DESCRIPTION:" + longLine + "\r\n");
    const std::string tasks = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nSUMMARY:s\r\nDESCRIPTION:" + longLine +
                              "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    std::shared_ptr<const Calendar> calendar = std::make_shared<SimCalendar>("acct/tasks", "Tasks", "acct", nullptr, "/nowhere");
    struct Case {
        const char* reader;
        const std::string& text;
        std::function<void()> read;
    };
    std::vector<std::unique_ptr<const Reminder>> reminders;
    const Case cases[] = {
        {"events", events, [&] { ParsedIcs::parse(events); }},
        {"tasks", tasks,
         [&] {
             IcsBudget budget;
             appendIcsTodos(tasks, "t.ics", calendar, budget, 10, reminders);
         }},
    };
    for (const Case& c : cases) {
        const IcsReading before = icsReadingSoFar();
        c.read();
        const IcsReading after = icsReadingSoFar();
        EXPECT_EQ(after.bytesHanded - before.bytesHanded, c.text.size()) << c.reader;
        EXPECT_EQ(after.bytesScanned - before.bytesScanned, c.text.size()) << c.reader;
    }
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0]->notes()->size(), longLine.size());
}

}  // namespace
}  // namespace nh::sim
