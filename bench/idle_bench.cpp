// The helper's cost while idle: CPU time used over a period with the
// microphone watcher on and nothing changing (a world with two recording
// processes inside application bundles).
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

// Nanoseconds the process has run on a CPU.
long long cpuNs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return ns;
}

std::string readLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <helper> [seconds]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    char pattern[] = "/tmp/nh-idle-XXXXXX";
    const fs::path world = mkdtemp(pattern);
    write(world / "system.json", R"({"macOS":"15.0","audio":{"processes":[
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

    int in[2], out[2];
    if (pipe(in) || pipe(out)) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    char* args[] = {argv[1], nullptr};
    if (posix_spawn(&pid, argv[1], &actions, nullptr, args, environ)) return 2;
    close(in[0]);
    close(out[1]);

    const std::string on = "{\"id\":1,\"type\":\"mic.watch\",\"on\":true}\n";
    if (::write(in[1], on.data(), on.size()) < 0) return 3;
    const std::string push = readLine(out[0]);
    const std::string reply = readLine(out[0]);
    const long long before = cpuNs(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long used = cpuNs(pid) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    close(in[1]);
    waitpid(pid, nullptr, 0);
    fs::remove_all(world);
    std::printf("| idle, watcher on, %d s | CPU %.2f ms | %.4f%% of one core | %s |\n", seconds, used / 1e6,
                100.0 * used / 1e9 / wall, reply.find("true") != std::string::npos ? "watching" : "NOT watching");
    return 0;
}
