// A program under measurement, started with its standard input and output on
// pipes and its standard error on /dev/null, for the benchmarks that drive
// the helper and the baselines over pipes.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
};

// Starts `path`, given NATIVE_HELPER_WORLD=`world` when one is named. Ends
// this program with status 2 when it cannot.
inline Child spawn(const char* path, const std::string& world = {}) {
    int inPipe[2], outPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC)) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(path), nullptr};
    if (!world.empty()) setenv("NATIVE_HELPER_WORLD", world.c_str(), 1);
    Child c;
    if (posix_spawn(&c.pid, path, &actions, nullptr, argv, environ) != 0) std::exit(2);
    unsetenv("NATIVE_HELPER_WORLD");
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    close(outPipe[1]);
    c.in = inPipe[1];
    c.out = outPipe[0];
    return c;
}

// Closes both pipes (the end of input ends a stdio helper) and waits for it.
inline void finish(Child& c) {
    close(c.in);
    close(c.out);
    waitpid(c.pid, nullptr, 0);
}

// The peak resident set (VmHWM) of a running process, in KiB; -1 when unknown.
inline long peakRssKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The same, in MiB.
inline double peakRssMib(pid_t pid) { return static_cast<double>(peakRssKib(pid)) / 1024; }

// Writes all of `p`..`p + n` to `fd`; stops early when the reader is gone.
inline void writeAll(int fd, const char* p, std::size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}
inline void writeAll(int fd, const std::string& s) { writeAll(fd, s.data(), s.size()); }

}  // namespace bench
