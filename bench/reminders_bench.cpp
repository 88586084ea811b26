// "reminders.items" over task files of large notes, against any number of
// helpers side by side: 16 requests written at once (pipelined), their
// replies read as they come; the peak resident set, the wall time, and one
// request with a long DESCRIPTION line. Figures in docs/performance.md.
#include "child.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(2);
    std::fclose(f);
}

// `files` task files, each of one task whose DESCRIPTION is `noteBytes` long.
fs::path makeWorld(const fs::path& dir, int files, std::size_t noteBytes) {
    for (int i = 0; i < files; ++i)
        writeFile(dir / "calendars/acct/tasks" / ("t" + std::to_string(i) + ".ics"),
                  "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t" + std::to_string(i) + "\r\nSUMMARY:Task\r\nDESCRIPTION:" +
                      std::string(noteBytes, 'n') + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    return dir;
}

// Reads `count` lines from the child; their total length.
std::size_t readLines(bench::Child& c, int count) {
    std::string buffer;
    std::size_t total = 0;
    char chunk[1 << 16];
    for (int lines = 0; lines < count;) {
        const ssize_t n = read(c.out, chunk, sizeof chunk);
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) lines += chunk[i] == '\n';
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <helper>...\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("reminders_bench." + std::to_string(getpid()));
    // 8 notes of 6 MiB: each answer holds 48 MiB of notes, under the 64 MiB bound.
    const fs::path pipelined = makeWorld(root / "pipelined", 8, 6u << 20);
    // One note of 8 MiB, on one line.
    const fs::path longLine = makeWorld(root / "long", 1, 8u << 20);
    std::printf("| helper | case | wall | peak resident set | bytes answered |\n|---|---|---|---|---|\n");
    for (int h = 1; h < argc; ++h) {
        struct Case {
            const char* name;
            const fs::path& world;
            int requests;
        };
        for (const Case& k : {Case{"16 pipelined \"reminders.items\", 8 notes of 6 MiB", pipelined, 16},
                              Case{"one \"reminders.items\", a note of 8 MiB on one line", longLine, 1}}) {
            bench::Child c = bench::spawn(argv[h], k.world.string());
            std::string requests;
            for (int i = 0; i < k.requests; ++i)
                requests += "{\"id\":" + std::to_string(i) + ",\"type\":\"reminders.items\"}\n";
            const auto start = Clock::now();
            bench::writeAll(c.in, requests);
            const std::size_t bytes = readLines(c, k.requests);
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            const double peak = bench::peakRssMib(c.pid);
            bench::finish(c);
            std::printf("| %s | %s | %.2f s | %.1f MiB | %zu |\n", argv[h], k.name, wall, peak, bytes);
        }
    }
    fs::remove_all(root);
}
