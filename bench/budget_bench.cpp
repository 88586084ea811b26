// The helper's peak resident set (VmHWM) for what one request's text can
// leave behind: number ids whose text is kept ahead of a host that reads
// nothing, "calendar.request"s with vast ids waiting for the user's decision,
// and a line that must be read twice (a zero with a vast exponent beside a
// long string). Prints one table; run it on two builds to compare them.
//
//   budget_bench <helper>
#include "child.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using bench::Child;
using bench::finish;
using bench::spawn;
using bench::writeAll;

// Reads lines until one holds `marker`; how many lines were read before it,
// and how many of those hold `counted`.
struct Read {
    long before = 0;
    long counted = 0;
    bool found = false;
};
Read readUntil(int fd, const std::string& marker, const std::string& counted) {
    Read read;
    std::string pending;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return read;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1)) {
            const std::string_view line(pending.data(), lf);
            if (line.find(marker) != std::string_view::npos) {
                read.found = true;
                return read;
            }
            ++read.before;
            if (line.find(counted) != std::string_view::npos) ++read.counted;
        }
    }
}

void row(const char* what, double mib, const std::string& note) {
    std::printf("| %s | %.1f MiB | %s |\n", what, mib, note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <helper>\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const char* helper = argv[1];
    std::printf("| input | peak resident set | answered |\n|---|---|---|\n");
    {
        // 2,000 requests of 256 KiB, each a number id that a double cannot
        // hold (its text is echoed), while the host reads nothing.
        Child c = spawn(helper);
        const std::string digits(256 << 10, '1');
        std::thread writer([&] {
            for (int i = 0; i < 2000; ++i) writeAll(c.in, "{\"id\":1." + digits + ",\"type\":\"hello\"}\n");
            writeAll(c.in, "{\"id\":\"last\",\"type\":\"hello\"}\n");
        });
        std::this_thread::sleep_for(3s);
        const double mib = bench::peakRssMib(c.pid);
        const Read read = readUntil(c.out, "\"last\"", "result");
        writer.join();
        row("2,000 requests of 256 KiB with number ids, the host not reading", mib,
            read.found && read.counted == 2000 ? "all, once read" : "no");
        finish(c);
    }
    {
        // 200 "calendar.request"s with ids of 4 MiB while the prompt is open
        // (the simulated user answers after ten minutes), then a "hello".
        const std::filesystem::path world =
            std::filesystem::temp_directory_path() / ("budget_bench." + std::to_string(getpid()));
        std::filesystem::create_directories(world);
        std::ofstream(world / "system.json")
            << R"({"calendar":{"authorization":"notDetermined","onRequest":{"becomes":"fullAccess","afterMs":600000}}})";
        Child c = spawn(helper, world.string());
        const std::string pad(4 << 20, 'w');
        std::thread writer([&] {
            for (int i = 0; i < 200; ++i)
                writeAll(c.in, "{\"id\":\"" + pad + std::to_string(i) + "\",\"type\":\"calendar.request\"}\n");
            writeAll(c.in, "{\"id\":\"last\",\"type\":\"hello\"}\n");
        });
        const Read read = readUntil(c.out, "\"last\"", "too-large");
        writer.join();
        row("200 \"calendar.request\"s with ids of 4 MiB, the prompt open", bench::peakRssMib(c.pid),
            std::to_string(read.counted) + " answered \"too-large\" at once, the others wait");
        finish(c);
        std::filesystem::remove_all(world);
    }
    {
        // One line just under 128 MiB: a 60 MiB string and 0e1000, which
        // makes the line be read a second time from a copy; then a request.
        Child c = spawn(helper);
        std::string line = "{\"id\":0,\"type\":\"hello\",\"z\":0e1000,\"s\":\"" + std::string(60 << 20, 'x') + "\"";
        line += std::string((128u << 20) - 2 - line.size(), ' ') + "}\n";
        std::thread writer([&] { writeAll(c.in, line + "{\"id\":\"last\",\"type\":\"hello\"}\n"); });
        const Read read = readUntil(c.out, "\"last\"", "\"id\":0,");
        writer.join();
        row("a 128 MiB line: a 60 MiB string and 0e1000, then a request", bench::peakRssMib(c.pid),
            read.counted ? "both" : "the request after it");
        finish(c);
    }
    return 0;
}
