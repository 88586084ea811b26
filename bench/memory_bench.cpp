// The helper's peak resident set (VmHWM) under input that would grow it
// without the channel's bounds: a 300 MiB line, a line of number arrays,
// 2,000 requests of 256 KiB while the host reads nothing, and a world whose
// calendars change fast while the host reads nothing. Prints one table.
//
//   memory_bench <helper>
#include "child.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// Reads until `lines` LFs have arrived; the count of LFs read.
long readLines(int fd, long lines) {
    static char buffer[1 << 16];
    long got = 0;
    while (got < lines) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) got += buffer[i] == '\n';
    }
    return got;
}

const std::string kHello = "{\"id\":1,\"type\":\"hello\"}\n";

void row(const char* what, double mib, const char* note) { std::printf("| %s | %.1f MiB | %s |\n", what, mib, note); }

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
        Child c = spawn(helper);
        writeAll(c.in, kHello);
        readLines(c.out, 1);
        row("after start-up and one \"hello\"", bench::peakRssMib(c.pid), "yes");
        finish(c);
    }
    {
        // 300 MiB of one line, written in pieces, then a request.
        Child c = spawn(helper);
        std::thread writer([&] {
            writeAll(c.in, "{\"id\":0,\"type\":\"hello\",\"pad\":\"");
            const std::string piece(1 << 20, 'x');
            for (int i = 0; i < 300; ++i) writeAll(c.in, piece);
            writeAll(c.in, "\"}\n" + kHello);
        });
        const long got = readLines(c.out, 1);
        writer.join();
        row("a 300 MiB line, then a request", bench::peakRssMib(c.pid), got == 1 ? "the request after it" : "no");
        finish(c);
    }
    {
        // 100 MB of numbers in arrays on one line.
        Child c = spawn(helper);
        std::string line = "{\"id\":0,\"type\":\"hello\",\"n\":[";
        for (int i = 0; i < 5000000; ++i) line += "[1,2,3,4,5,6,7,8,9,0],";
        line += "[]]}\n";
        const double mb = static_cast<double>(line.size()) / 1e6;
        std::thread writer([&] { writeAll(c.in, line + kHello); });
        const long got = readLines(c.out, 1);
        writer.join();
        const std::string what = "a " + std::to_string(static_cast<int>(mb)) + " MB line of number arrays";
        row(what.c_str(), bench::peakRssMib(c.pid), got == 1 ? "the request after it" : "no");
        finish(c);
    }
    {
        // 2,000 requests of 256 KiB (their ids) while the host reads nothing.
        Child c = spawn(helper);
        const std::string id(256 << 10, 'i');
        std::thread writer([&] {
            for (int i = 0; i < 2000; ++i) writeAll(c.in, "{\"id\":\"" + id + "\",\"type\":\"hello\"}\n");
        });
        std::this_thread::sleep_for(3s);
        const double mib = bench::peakRssMib(c.pid);
        const long got = readLines(c.out, 2000);
        writer.join();
        row("2,000 requests of 256 KiB, the host not reading", mib, got == 2000 ? "all, once read" : "no");
        finish(c);
    }
    {
        // A calendar that changes 1,500 times a second for 5 s while the
        // host reads nothing.
        const std::filesystem::path world =
            std::filesystem::temp_directory_path() / ("memory_bench." + std::to_string(getpid()));
        std::filesystem::create_directories(world / "calendars/work/main");
        std::ofstream(world / "calendars/work/main/displayname") << "Work";
        Child c = spawn(helper, world.string());
        writeAll(c.in, kHello);
        readLines(c.out, 1);
        const auto end = std::chrono::steady_clock::now() + 5s;
        long changes = 0;
        while (std::chrono::steady_clock::now() < end) {
            std::ofstream(world / "calendars/work/main/e.ics") << "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n" << changes;
            ++changes;
            std::this_thread::sleep_for(std::chrono::microseconds(666));
        }
        std::this_thread::sleep_for(500ms);
        const double mib = bench::peakRssMib(c.pid);
        // What is waiting: the pipe's content and at most one more push.
        fcntl(c.out, F_SETFL, O_NONBLOCK);
        long pushes = 0;
        for (int quiet = 0; quiet < 20;) {
            char buffer[1 << 16];
            const ssize_t n = read(c.out, buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) pushes += buffer[i] == '\n';
                quiet = 0;
            } else {
                ++quiet;
                std::this_thread::sleep_for(10ms);
            }
        }
        const std::string note = std::to_string(changes) + " changes, " + std::to_string(pushes) + " pushes read";
        row("a calendar changing 1,500 times a second for 5 s, the host not reading", mib, note.c_str());
        finish(c);
        std::filesystem::remove_all(world);
    }
    return 0;
}
