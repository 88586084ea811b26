// The helper's peak resident set (VmHWM) answering requests whose text names
// long paths and URLs of many segments: what a request's text costs in the
// simulated Mac's path resolution and URL parsing, beside one "hello". Each
// helper named is measured in turn on the same input, so that two builds can
// be compared side by side. Prints one table.
//
//   request_text_bench <helper> [<another helper>...]
#include "child.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::Child;
using bench::writeAll;

// The first `lines` lines of the helper's output.
std::string readLines(int fd, long lines) {
    std::string out;
    char buffer[1 << 16];
    long got = 0;
    while (got < lines) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) got += buffer[i] == '\n';
    }
    return out;
}

// `count` steps of "/a".
std::string steps(std::size_t count) {
    std::string s;
    s.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) s += "/a";
    return s;
}

struct Case {
    std::string what;
    std::string request;  // one line, without its LF
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <helper> [<another helper>...]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    namespace fs = std::filesystem;
    const fs::path world = fs::temp_directory_path() / ("request_text_bench." + std::to_string(getpid()));
    fs::create_directories(world / "root/Applications/A.app/Contents");
    std::ofstream(world / "system.json") << "{\"macOS\":\"15.0\"}\n";

    const std::string path16 = steps(8u << 20) + ".app";  // 16 MiB
    const std::vector<Case> cases = {
        {"one \"hello\"", R"({"id":1,"type":"hello"})"},
        {"\"app.setIcon\", a 16 MiB \"path\" of 8 Mi steps, no image",
         R"({"id":1,"type":"app.setIcon","path":")" + path16 + "\"}"},
        {"\"app.setIcon\", a 16 MiB \"image\" of 8 Mi steps",
         R"({"id":1,"type":"app.setIcon","path":"/Applications/A.app","image":")" + steps(8u << 20) + "\"}"},
        {"\"app.icon\", a 16 MiB \"path\" of 8 Mi steps", R"({"id":1,"type":"app.icon","path":")" + path16 + "\"}"},
        {"\"app.icon\", an 8 MiB https \"url\" of 4 Mi segments",
         R"({"id":1,"type":"app.icon","url":"https://example.com)" + steps(4u << 20) + "\"}"},
    };

    std::printf("| request |");
    for (int h = 1; h < argc; ++h) std::printf(" %s |", argv[h]);
    std::printf("\n|---|");
    for (int h = 1; h < argc; ++h) std::printf("---|");
    std::printf("\n");
    for (const Case& c : cases) {
        std::printf("| %s |", c.what.c_str());
        for (int h = 1; h < argc; ++h) {
            Child child = bench::spawn(argv[h], world.string());
            std::thread writer([&] { writeAll(child.in, c.request + "\n"); });
            const std::string reply = readLines(child.out, 1);
            writer.join();
            const double mib = static_cast<double>(bench::peakRssKib(child.pid)) / 1024;
            std::string answer = reply.substr(0, reply.find('\n'));
            if (answer.size() > 40) answer = answer.substr(0, 37) + "...";
            std::printf(" %.1f MiB (`%s`) |", mib, answer.c_str());
            bench::finish(child);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    fs::remove_all(world);
    return 0;
}
