#include "e2e/helper_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nh::e2e {
namespace fs = std::filesystem;
namespace {

// A pipe whose ends are closed in the helper, but for those it is given
// (pipe2 with O_CLOEXEC, which macOS lacks).
bool openPipe(int ends[2]) {
    if (pipe(ends) != 0) return false;
    return fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

// The same of a connected pair of UNIX stream sockets: ends[0] for the side
// that reads, ends[1] for the side that writes, though both could do either.
bool openSocketPair(int ends[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
    return fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

void TempWorld::copyFromSource(const fs::path& sourceRelative, const fs::path& relative) const {
    const fs::path target = dir() / relative;
    fs::create_directories(target.parent_path());
    fs::copy(fs::path(NATIVE_HELPER_SOURCE_DIR) / sourceRelative, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

HelperProcess::HelperProcess(const fs::path& world, std::map<std::string, std::string> env, Stdio stdio,
                             std::vector<std::string> launcher, const fs::path& binary) {
    signal(SIGPIPE, SIG_IGN);
    int inPipe[2], outPipe[2], errPipe[2];
    const auto openChannel = stdio.channel == Channel::socketPair ? openSocketPair : openPipe;
    if (!openChannel(inPipe) || !openChannel(outPipe) || !openPipe(errPipe))
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int helperEnds[3] = {inPipe[0], outPipe[1], errPipe[1]};
    for (int fd = 0; fd < 3; ++fd) {
        if (fd == stdio.closed)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, helperEnds[fd], fd);
    }

    // The parent's environment, without a world of its own, plus ours.
    if (!env.count("TZ")) env["TZ"] = "Europe/Berlin";
    if (!world.empty()) env["NATIVE_HELPER_WORLD"] = world.string();
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        const std::string name(entry.substr(0, entry.find('=')));
        if (name == "NATIVE_HELPER_WORLD" || env.count(name)) continue;
        entries.emplace_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> command = std::move(launcher);
    command.emplace_back(binary.empty() ? fs::path(NATIVE_HELPER_BIN).string() : binary.string());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    err_ = errPipe[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
    int* testEnds[3] = {&in_, &out_, &err_};
    if (stdio.closed >= 0 && stdio.closed < 3) {
        close(*testEnds[stdio.closed]);
        *testEnds[stdio.closed] = -1;
    }
}

HelperProcess::~HelperProcess() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) close(fd);
}

void HelperProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "write to helper failed: " << errno;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> HelperProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto lf = buffered_.find('\n'); lf != std::string::npos) {
            std::string line = buffered_.substr(0, lf);
            buffered_.erase(0, lf + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        char chunk[65536];
        const ssize_t got = read(out_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

json::object HelperProcess::readMessage(std::chrono::milliseconds timeout) {
    auto line = readLine(timeout);
    if (!line) {
        ADD_FAILURE() << "no message from the helper";
        return {};
    }
    json::error_code ec;
    json::value v = json::parse(*line, ec);
    if (ec || !v.is_object()) {
        ADD_FAILURE() << "not one JSON object: " << *line;
        return {};
    }
    return std::move(v.as_object());
}

json::object HelperProcess::request(const json::object& request) {
    send(request);
    return readMessage();
}

bool HelperProcess::silentFor(std::chrono::milliseconds quiet) {
    if (!buffered_.empty()) return false;
    if (out_ < 0) return true;
    pollfd p{out_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(quiet.count())) == 0;
}

void HelperProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void HelperProcess::closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

int HelperProcess::closeAndWait(std::chrono::milliseconds timeout) {
    closeInput();
    return waitForExit(timeout);
}

int HelperProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        usleep(2000);
    }
    return status_;
}

std::string HelperProcess::stderrText() {
    char chunk[4096];
    while (err_ >= 0) {
        const ssize_t n = read(err_, chunk, sizeof chunk);
        if (n <= 0) break;
        errText_.append(chunk, static_cast<std::size_t>(n));
    }
    return errText_;
}

void expectCleanExit(HelperProcess& helper) {
    EXPECT_EQ(helper.closeAndWait(), 0);
    EXPECT_EQ(helper.stderrText(), "");
}

}  // namespace nh::e2e
