#pragma once

#include "support/temp_dir.h"

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh::e2e {

// Whether this build runs under a sanitizer, whose shadow memory and
// quarantine of freed blocks change the helper's memory figures: bounds on
// them are checked in the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

namespace json = boost::json;
using namespace std::chrono_literals;

// A world directory in a fresh temporary folder, removed afterwards.
class TempWorld {
public:
    const std::filesystem::path& dir() const { return temp_.dir; }
    // Writes `text` to <world>/<relative>, making folders as needed.
    void write(const std::filesystem::path& relative, std::string_view text) const { temp_.write(relative, text); }
    void writeSystem(const json::object& system) const { write("system.json", json::serialize(system)); }
    // Copies a file or folder of the repository into the world.
    void copyFromSource(const std::filesystem::path& sourceRelative, const std::filesystem::path& relative) const;

private:
    test::TempDir temp_;
};

// What the helper's standard input and output are: a pipe each, as most
// hosts give them, or a UNIX socket pair each, as Node.js and Electron do.
enum class Channel { pipes, socketPair };

// How the helper is started, beyond its world and environment.
struct Stdio {
    Channel channel = Channel::pipes;
    // A standard descriptor (0, 1 or 2) that the helper starts with closed,
    // as `<&-`, `>&-` or `2>&-` would leave it; -1: none. The test's end of
    // it is then closed too (readLine finds nothing, stderrText is empty).
    int closed = -1;
};

// Names a channel for the names of parameterized tests.
inline const char* channelName(Channel channel) { return channel == Channel::pipes ? "Pipes" : "SocketPair"; }

// The real helper binary, started on a world and spoken to over pipes (or
// socket pairs).
class HelperProcess {
public:
    // `world` empty: NATIVE_HELPER_WORLD is unset. `launcher`: a command the
    // helper is started through, found on the PATH, the helper's path
    // appended (a wrapper that sets limits, prlimit, or another user,
    // setpriv, and runs it); empty: the helper itself.
    // `binary`: the helper to start, when not the build's (a copy another
    // user can reach, say).
    explicit HelperProcess(const std::filesystem::path& world = {}, std::map<std::string, std::string> env = {},
                           Stdio stdio = {}, std::vector<std::string> launcher = {},
                           const std::filesystem::path& binary = {});
    explicit HelperProcess(Stdio stdio) : HelperProcess({}, {}, stdio) {}
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Writes raw bytes to the helper's input.
    void write(std::string_view bytes);
    void sendLine(std::string_view line) { write(std::string(line) + "\n"); }
    void send(const json::object& request) { sendLine(json::serialize(request)); }

    // The next output line (without its LF), or none after `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 5s);
    // The next output line parsed; fails the test when none arrives or it is
    // not one JSON object.
    json::object readMessage(std::chrono::milliseconds timeout = 5s);
    // Sends a request and reads the next message.
    json::object request(const json::object& request);
    // True when nothing is written within `quiet`.
    bool silentFor(std::chrono::milliseconds quiet);

    // Closes the helper's input and waits for it to end: its exit status
    // (-1 when it did not exit normally or not within `timeout`).
    int closeAndWait(std::chrono::milliseconds timeout = 5s);
    // Waits for the helper to end, leaving its input as it is: the exit
    // status as for closeAndWait.
    int waitForExit(std::chrono::milliseconds timeout = 5s);
    // Closes the test's end of the helper's input, or of its output.
    void closeInput();
    void closeOutput();
    // Everything the helper wrote to standard error so far.
    std::string stderrText();

    int stdinFd() const { return in_; }
    int stdoutFd() const { return out_; }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string buffered_;
    std::string errText_;
    bool exited_ = false;
    int status_ = -1;
};

// Closes input and checks what every end-to-end test must end with: exit
// status 0 and nothing on standard error.
void expectCleanExit(HelperProcess& helper);

}  // namespace nh::e2e
