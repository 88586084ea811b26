// "calendar.events" on the simulated Mac at a real calendar's scale, over
// pipes, for each helper named on the command line (the landed one and a new
// one, say), measured side by side in one run. The worlds are generated,
// the same on every run: a busy calendar of five years (3,000 meetings with
// attendees and 100 series of two meetings a week) as one exported file and
// as one file per event; a working life's history (15 years of 300 finished
// series, by COUNT and UNTIL, daily to yearly, plain and with BY parts, zoned
// and in UTC) with six live series, and those live series alone; the demo
// world, a rule that never matches, and 40 links to one 15 MiB file of one
// event whose description is one line.
// Usage: calendar_bench <demo world> <helper>...
#include "child.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A linear congruential generator: the same world on every run.
struct Random {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    unsigned below(unsigned n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % n);
    }
};

const char* const kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

std::string twoDigits(unsigned n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

// The days from 2024-01-01 (a Monday) as YYYYMMDD.
std::string dateText(unsigned day) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned year = 2024;
    for (;;) {
        const unsigned length = year % 4 == 0 ? 366 : 365;
        if (day < length) break;
        day -= length;
        ++year;
    }
    unsigned month = 0;
    for (;; ++month) {
        const unsigned length = kDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
        if (day < length) break;
        day -= length;
    }
    return std::to_string(year) + twoDigits(month + 1) + twoDigits(day + 1);
}

std::string people(Random& r, unsigned count) {
    std::string out = "ORGANIZER;CN=Person " + std::to_string(r.below(500)) + ":mailto:p" +
                      std::to_string(r.below(500)) + "@example.com\r\n";
    static const char* const kStatus[] = {"ACCEPTED", "DECLINED", "TENTATIVE", "NEEDS-ACTION"};
    for (unsigned i = 0; i < count; ++i) {
        const unsigned who = r.below(500);
        out += "ATTENDEE;CN=Person " + std::to_string(who) + ";ROLE=REQ-PARTICIPANT;PARTSTAT=" + kStatus[r.below(4)] +
               ":mailto:p" + std::to_string(who) + "@example.com\r\n";
    }
    return out;
}

// The VEVENTs of the busy calendar: 100 series, then 3,000 meetings.
std::vector<std::string> busyEvents() {
    Random r;
    std::vector<std::string> events;
    static const char* const kDays[] = {"MO", "TU", "WE", "TH", "FR"};
    for (unsigned i = 0; i < 100; ++i) {
        const unsigned a = r.below(5), b = (a + 1 + r.below(4)) % 5;
        const unsigned hour = 8 + r.below(9);
        events.push_back("BEGIN:VEVENT\r\nUID:series-" + std::to_string(i) + "@example.com\r\nDTSTAMP:20240101T000000Z\r\n"
                         "SUMMARY:Series " + std::to_string(i) + "\r\nLOCATION:Room " + std::to_string(r.below(40)) +
                         "\r\nDTSTART;TZID=Europe/Berlin:" + dateText(a) + "T" + twoDigits(hour) +
                         "0000\r\nDTEND;TZID=Europe/Berlin:" + dateText(a) + "T" + twoDigits(hour) +
                         "3000\r\nRRULE:FREQ=WEEKLY;BYDAY=" + kDays[a] + "," + kDays[b] +
                         ";UNTIL=20281231T230000Z\r\nEXDATE;TZID=Europe/Berlin:" + dateText(a + 7 * (1 + r.below(200))) +
                         "T" + twoDigits(hour) + "0000\r\n" + people(r, 3 + r.below(4)) + "END:VEVENT\r\n");
    }
    for (unsigned i = 0; i < 3000; ++i) {
        const unsigned week = r.below(261), day = r.below(5), hour = 8 + r.below(9);
        const std::string date = dateText(week * 7 + day);
        events.push_back("BEGIN:VEVENT\r\nUID:meeting-" + std::to_string(i) + "@example.com\r\nDTSTAMP:20240101T000000Z\r\n"
                         "SUMMARY:Meeting " + std::to_string(i) + " about the plan\r\nLOCATION:Room " +
                         std::to_string(r.below(40)) + "\r\nDESCRIPTION:Agenda: the figures\\, the plan and what "
                         "comes next.\\nJoin at https://meet.example.com/" + std::to_string(i) +
                         "\r\nDTSTART;TZID=Europe/Berlin:" + date + "T" + twoDigits(hour) +
                         "0000\r\nDTEND;TZID=Europe/Berlin:" + date + "T" + twoDigits(hour) + "4500\r\n" +
                         people(r, 2 + r.below(6)) + "END:VEVENT\r\n");
    }
    return events;
}

// The day `days` after 1970-01-01 as YYYYMMDD.
std::string dayText(long days) {
    const std::chrono::year_month_day d{std::chrono::sys_days{std::chrono::days{days}}};
    return std::to_string(int(d.year())) + twoDigits(unsigned(d.month())) + twoDigits(unsigned(d.day()));
}

// A series of the history or a live one: its VEVENT, in a zone of the
// system's zoneinfo, the file's own (Europe/Berlin) or UTC.
std::string seriesEvent(const std::string& uid, const std::string& zone, long day, unsigned hour,
                        const std::string& rule) {
    const std::string at = dayText(day) + "T" + twoDigits(hour) + "0000";
    const std::string start = zone == "UTC" ? "DTSTART:" + at + "Z" : "DTSTART;TZID=" + zone + ":" + at;
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + start + "\r\nDURATION:PT1H\r\nRRULE:" +
           rule + "\r\nEND:VEVENT\r\n";
}

// 300 finished series from 2011 to 2024 (one a file), ended by COUNT or by
// UNTIL, half of them plain (walked by the store), half with BY parts
// (walked by libical).
std::vector<std::string> historyEvents() {
    Random r;
    static const std::array<const char*, 9> kPlain = {
        "FREQ=DAILY", "FREQ=DAILY;INTERVAL=2", "FREQ=WEEKLY", "FREQ=WEEKLY;BYDAY=MO,WE",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH", "FREQ=WEEKLY;INTERVAL=3", "FREQ=MONTHLY", "FREQ=MONTHLY;INTERVAL=2",
        "FREQ=YEARLY"};
    static const std::array<const char*, 8> kOther = {
        "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "FREQ=MONTHLY;BYDAY=2TU", "FREQ=MONTHLY;BYMONTHDAY=-1",
        "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
        "FREQ=WEEKLY;BYDAY=MO,WE;BYHOUR=9,15", "FREQ=MONTHLY;INTERVAL=3;BYDAY=1MO,-1MO",
        "FREQ=YEARLY;BYMONTH=6,12;BYMONTHDAY=1,15"};
    static const std::array<const char*, 4> kZones = {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "UTC"};
    const long first = 14975;  // 2011-01-01
    std::vector<std::string> events;
    for (unsigned i = 0; i < 300; ++i) {
        // Each ends within about three years of its start, by 2025.
        const long day = first + r.below(11 * 365);
        const std::string base = i % 2 ? kOther[r.below(kOther.size())] : kPlain[r.below(kPlain.size())];
        const unsigned most = base.find("YEARLY") != std::string::npos    ? 3
                              : base.find("MONTHLY") != std::string::npos ? 12
                                                                          : 60;
        std::string end;
        if (r.below(2))
            end = ";COUNT=" + std::to_string(2 + r.below(most - 1));
        else
            end = ";UNTIL=" + dayText(day + 20 + r.below(3 * 365)) + "T000000Z";
        events.push_back(seriesEvent("history-" + std::to_string(i), kZones[r.below(kZones.size())], day,
                                     8 + r.below(10), base + end));
    }
    return events;
}

// The live series: going on through the years queried.
std::vector<std::string> liveEvents() {
    return {
        seriesEvent("standup", "Europe/Berlin", 16440, 9, "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"),  // 2015-01-05
        seriesEvent("review", "America/New_York", 16807, 14, "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH"),
        seriesEvent("board", "UTC", 15341, 16, "FREQ=MONTHLY;BYDAY=1MO;COUNT=300"),
        seriesEvent("birthday", "Europe/Berlin", 15066, 8, "FREQ=YEARLY"),
        seriesEvent("backup", "Asia/Kolkata", 17537, 1, "FREQ=HOURLY;INTERVAL=5;BYDAY=SA,SU"),
        seriesEvent("rent", "UTC", 15736, 8, "FREQ=MONTHLY;COUNT=400"),
    };
}

std::string calendarFile(const std::string& events, bool zone = true) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + std::string(zone ? kBerlin : "") + events +
           "END:VCALENDAR\r\n";
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void writeSystem(const fs::path& world) {
    writeFile(world / "system.json",
              R"({"calendar":{"authorization":"fullAccess","me":["jane.doe@example.com","p7@example.com"]}})");
}

// The worlds, in a folder removed at the end.
struct Worlds {
    fs::path root, oneFile, manyFiles, history, live, demo, never, links, longLine;
    std::uintmax_t oneFileBytes = 0;
};

Worlds makeWorlds(const fs::path& demoWorld) {
    char pattern[] = "/tmp/nh-calendar-bench-XXXXXX";
    Worlds w;
    w.root = ::mkdtemp(pattern);
    const auto events = busyEvents();
    w.oneFile = w.root / "one-file";
    std::string all;
    for (const auto& e : events) all += e;
    writeFile(w.oneFile / "calendars/work/main/export.ics", calendarFile(all));
    w.oneFileBytes = fs::file_size(w.oneFile / "calendars/work/main/export.ics");
    writeSystem(w.oneFile);
    w.manyFiles = w.root / "many-files";
    for (std::size_t i = 0; i < events.size(); ++i)
        writeFile(w.manyFiles / "calendars/work/main" / (std::to_string(i) + ".ics"), calendarFile(events[i]));
    writeSystem(w.manyFiles);
    w.history = w.root / "history";
    w.live = w.root / "live";
    const auto history = historyEvents();
    for (std::size_t i = 0; i < history.size(); ++i)
        writeFile(w.history / "calendars/me/past" / (std::to_string(i) + ".ics"), calendarFile(history[i]));
    const auto live = liveEvents();
    for (std::size_t i = 0; i < live.size(); ++i) {
        writeFile(w.history / "calendars/me/now" / (std::to_string(i) + ".ics"), calendarFile(live[i]));
        writeFile(w.live / "calendars/me/now" / (std::to_string(i) + ".ics"), calendarFile(live[i]));
    }
    writeSystem(w.history);
    writeSystem(w.live);
    w.demo = w.root / "demo";
    fs::create_directories(w.demo);
    fs::copy(demoWorld / "calendars", w.demo / "calendars", fs::copy_options::recursive);
    writeSystem(w.demo);
    w.never = w.root / "never";
    writeFile(w.never / "calendars/a/c/never.ics",
              calendarFile("BEGIN:VEVENT\r\nUID:never\r\nSUMMARY:never\r\nDTSTART:20260101T100000Z\r\n"
                           "RRULE:FREQ=MINUTELY;INTERVAL=5;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n",
                           false));
    writeSystem(w.never);
    w.links = w.root / "links";
    writeFile(w.root / "big.ics", calendarFile("BEGIN:VEVENT\r\nUID:big\r\nSUMMARY:big\r\nDTSTART:20260101T100000Z\r\n"
                                               "DTEND:20260101T110000Z\r\nDESCRIPTION:" +
                                                   std::string((15u << 20) - 200, 'x') + "\r\nEND:VEVENT\r\n",
                                               false));
    fs::create_directories(w.links / "calendars/a/c");
    for (int i = 0; i < 40; ++i) fs::create_symlink(w.root / "big.ics", w.links / "calendars/a/c" / (std::to_string(i) + ".ics"));
    writeSystem(w.links);
    w.longLine = w.root / "long-line";
    fs::create_directories(w.longLine / "calendars/a/c");
    fs::create_symlink(w.root / "big.ics", w.longLine / "calendars/a/c/big.ics");
    writeSystem(w.longLine);
    return w;
}

// The CPU time a process has used, in seconds (user and system).
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are the 14th and 15th fields of the line, 12th and 13th after the name.
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Reply {
    double ms = 0;
    std::size_t bytes = 0;
    std::string head;  // its first 60 bytes
};

// Sends one request and reads its one reply line; none when no reply came
// within `limit`.
std::optional<Reply> ask(bench::Child& c, const std::string& from, const std::string& to,
                         std::chrono::seconds limit = std::chrono::seconds(120)) {
    const std::string line = R"({"id":1,"type":"calendar.events","from":")" + from + R"(","to":")" + to + "\"}\n";
    const auto start = Clock::now();
    if (write(c.in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(2);
    Reply r;
    static std::vector<char> buffer(1 << 20);
    for (;;) {
        const auto left = limit - (Clock::now() - start);
        pollfd p{c.out, POLLIN, 0};
        if (left <= Clock::duration::zero() ||
            poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count())) <= 0)
            return std::nullopt;
        const ssize_t n = read(c.out, buffer.data(), buffer.size());
        if (n <= 0) std::exit(2);
        if (r.head.size() < 60) r.head.append(buffer.data(), std::min<std::size_t>(n, 60 - r.head.size()));
        r.bytes += static_cast<std::size_t>(n);
        if (buffer[n - 1] == '\n') break;
    }
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string records(const Reply& r) {
    if (const auto at = r.head.find("\"error\""); at != std::string::npos)
        return r.head.substr(at, r.head.find('}', at) - at);
    return std::to_string(r.bytes / 1024) + " KiB";
}

struct Query {
    const char* name;
    const char* from;
    const char* to;
    int repeats;  // after the first: enough for the CPU time, counted in ticks of 10 ms, to tell
};
const Query kQueries[] = {
    {"a week", "2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z", 200},
    {"a month", "2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z", 100},
    {"a year", "2026-01-01T00:00:00Z", "2027-01-01T00:00:00Z", 20},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <demo world> <helper>...\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const Worlds w = makeWorlds(argv[1]);
    std::printf("Generated: one file of %.2f MB, and the same 3,100 events as %zu files\n\n",
                static_cast<double>(w.oneFileBytes) / 1e6, busyEvents().size());

    // The wall times of one machine's single queries swing; the CPU time a
    // query takes, over many, is the figure to compare on a busy machine.
    std::printf("| helper | layout | query | first request | then: median wall | CPU a query | reply |\n"
                "|---|---|---|---|---|---|---|\n");
    std::vector<long> keptRss(argc, -1);
    for (const auto& [layout, world] :
         {std::pair{"one file", w.oneFile}, std::pair{"3,100 files", w.manyFiles},
          std::pair{"history: 300 finished series, 6 live", w.history}, std::pair{"the 6 live series alone", w.live}}) {
        for (int h = 2; h < argc; ++h) {
            bench::Child c = bench::spawn(argv[h], world.string());
            bool first = true;
            for (const Query& q : kQueries) {
                std::vector<double> times;
                const Reply once = *ask(c, q.from, q.to);
                const double before = cpuSeconds(c.pid);
                for (int i = 0; i < q.repeats; ++i) times.push_back(ask(c, q.from, q.to)->ms);
                const double cpuMs = (cpuSeconds(c.pid) - before) * 1000 / q.repeats;
                std::printf("| %s | %s | %s | %s | %.1f ms (of %d) | %.1f ms | %s |\n", argv[h], layout, q.name,
                            first ? (std::to_string(once.ms).substr(0, 6) + " ms").c_str() : "-", median(times),
                            q.repeats, cpuMs, records(once).c_str());
                first = false;
            }
            if (std::string(layout) == "3,100 files") keptRss[h] = bench::peakRssKib(c.pid);
            bench::finish(c);
        }
    }
    std::printf("\n| helper | peak resident set, 3,100 files kept (after the queries above) |\n|---|---|\n");
    for (int h = 2; h < argc; ++h) std::printf("| %s | %.1f MiB |\n", argv[h], keptRss[h] / 1024.0);

    std::printf("\n| helper | case | wall | CPU | peak resident set | reply |\n|---|---|---|---|---|---|\n");
    struct Case {
        const char* name;
        fs::path world;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"demo world, year 0 to 9999", w.demo, "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"},
        {"never-matching rule, 1,000 years", w.never, "2026-01-01T00:00:00Z", "3026-01-01T00:00:00Z"},
        {"one 15 MiB file of one line, a day", w.longLine, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"},
        {"40 links to that file, a day", w.links, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00Z"},
    };
    for (const Case& k : cases) {
        for (int h = 2; h < argc; ++h) {
            bench::Child c = bench::spawn(argv[h], k.world.string());
            const double before = cpuSeconds(c.pid);
            const auto r = ask(c, k.from, k.to, std::chrono::seconds(60));
            const double cpu = cpuSeconds(c.pid) - before;
            std::printf("| %s | %s | %s | %.2f s | %.1f MiB | %s |\n", argv[h], k.name,
                        r ? (std::to_string(static_cast<long>(r->ms)) + " ms").c_str() : "over 60 s, stopped", cpu,
                        bench::peakRssKib(c.pid) / 1024.0, r ? records(*r).c_str() : "-");
            if (!r) kill(c.pid, SIGKILL);
            bench::finish(c);
        }
    }
    std::error_code ec;
    fs::remove_all(w.root, ec);
    return 0;
}
