// The helper's cost while idle: CPU time used over a period, and how often
// its threads were woken (the times the kernel put one on a CPU), with each
// microphone watcher on and nothing changing (a world with two recording
// processes inside application bundles and an input device that runs), and
// with neither. The watcher of recording processes polls once a second; the
// input watcher is told of changes by the audio system (on the simulated Mac,
// by the watch of system.json) and should cost nothing at all.
//
//   idle_bench <helper> [seconds, default 60]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// What the process's threads have used so far: nanoseconds on a CPU, and the
// times they were put on one, summed over its threads.
struct Use {
    long long cpuNs = 0;
    long long wakeups = 0;
};

Use useOf(pid_t pid) {
    Use use;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0, waited = 0, slices = 0;
        if (in >> ns >> waited >> slices) {
            use.cpuNs += ns;
            use.wakeups += slices;
        }
    }
    return use;
}

std::string readLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// Starts the helper, sends `request` (none: nothing), reads `lines` lines
// (its push and reply), then measures `seconds` of quiet.
struct Measured {
    Use used;
    double wall = 0;
    std::string last;  // the last line read
};

Measured idle(const char* helper, const std::string& request, int lines, int seconds) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    char* args[] = {const_cast<char*>(helper), nullptr};
    if (posix_spawn(&pid, helper, &actions, nullptr, args, environ)) std::exit(2);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);

    Measured m;
    // A hello first, so that start-up is over before the quiet is measured.
    const std::string hello = "{\"id\":0,\"type\":\"hello\"}\n" + request;
    if (::write(in[1], hello.data(), hello.size()) < 0) std::exit(3);
    for (int i = 0; i < 1 + lines; ++i) m.last = readLine(out[0]);
    // Let the watches settle (their threads block in their reads).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Use before = useOf(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const Use after = useOf(pid);
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.used = {after.cpuNs - before.cpuNs, after.wakeups - before.wakeups};

    close(in[1]);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return m;
}

// `state`: whether the watcher measured was on, as its reply said.
void print(const char* what, int seconds, const Measured& m, const char* state) {
    std::printf("| idle, %s, %d s | CPU %.2f ms | %.4f%% of one core | %lld wake-ups | %s |\n", what, seconds,
                m.used.cpuNs / 1e6, 100.0 * m.used.cpuNs / 1e9 / m.wall, m.used.wakeups, state);
}

const char* stateOf(const Measured& m) { return m.last.find("true") != std::string::npos ? "on" : "NOT on"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <helper> [seconds]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    char pattern[] = "/tmp/nh-idle-XXXXXX";
    const fs::path world = mkdtemp(pattern);
    write(world / "system.json", R"({"macOS":"15.0","audio":{"inputRunning":true,"processes":[
        {"object":10,"input":0,"pid":100,"bundleId":"com.example.a"},
        {"object":11,"input":1,"pid":101,"bundleId":"com.example.a.helper"},
        {"object":12,"input":1,"pid":102,"bundleId":"com.example.b"},
        {"object":13,"input":0,"pid":103,"bundleId":"com.example.c"}]},
      "pids":{"101":"/Applications/A.app/Contents/MacOS/A","102":"/Applications/B.app/Contents/MacOS/B"}})");
    for (const char* app : {"A", "B"}) {
        write(world / "root/Applications" / (std::string(app) + ".app") / "Contents/Info.plist",
              std::string("<plist><dict><key>CFBundleIdentifier</key><string>com.example.") + app +
                  "</string></dict></plist>");
    }
    setenv("NATIVE_HELPER_WORLD", world.c_str(), 1);

    const Measured quiet = idle(argv[1], "", 0, seconds);
    print("nothing on", seconds, quiet, "-");
    const Measured watch = idle(argv[1], "{\"id\":1,\"type\":\"mic.watch\",\"on\":true}\n", 2, seconds);
    print("\"mic.watch\" on", seconds, watch, stateOf(watch));
    const Measured active = idle(argv[1], "{\"id\":1,\"type\":\"mic.active\",\"on\":true}\n", 2, seconds);
    print("\"mic.active\" on", seconds, active, stateOf(active));
    fs::remove_all(world);
    return 0;
}
