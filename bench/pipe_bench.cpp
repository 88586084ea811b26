// Times a stdio helper over real pipes against the baseline (the per-line
// echo), all measured in the same run: throughput of pipelined requests,
// ping-pong round trips (pinned to one CPU and unpinned), start-up to the
// first reply, and peak resident memory. The throughput is measured for two
// more baselines as well: the batched echo and the batched JSON echo. Prints
// two tables; every figure is a median over repeated runs with its spread.
//
//   pipe_bench <helper> <baseline> <batched echo> <JSON echo> [--quick]
#include "child.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sched.h>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string kRequest = "{\"id\":1,\"type\":\"hello\"}\n";

using bench::Child;
using bench::finish;
using bench::spawn;

void writeAll(int fd, const char* p, std::size_t n) {
    while (n) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) std::exit(3);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Reads until `lines` LFs have arrived.
void readLines(int fd, long lines) {
    static char buffer[1 << 16];
    while (lines > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) std::exit(4);
        lines -= std::count(buffer, buffer + n, '\n');
    }
}

struct Throughput {
    double seconds;
    long rssAfterStartKb;
    long rssAfterRunKb;
};

Throughput throughput(const char* path, long count) {
    Child c = spawn(path);
    writeAll(c.in, kRequest.data(), kRequest.size());
    readLines(c.out, 1);
    const long startRss = bench::peakRssKib(c.pid);
    std::string all;
    all.reserve(kRequest.size() * static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) all += kRequest;
    const auto t0 = Clock::now();
    std::thread writer([&] { writeAll(c.in, all.data(), all.size()); });
    readLines(c.out, count);
    const auto t1 = Clock::now();
    writer.join();
    const long runRss = bench::peakRssKib(c.pid);
    finish(c);
    return {std::chrono::duration<double>(t1 - t0).count(), startRss, runRss};
}

struct RoundTrip {
    double medianUs;
    double p99Us;
};

RoundTrip roundTrip(const char* path, long count) {
    Child c = spawn(path);
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(count));
    char buffer[4096];
    for (long i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        writeAll(c.in, kRequest.data(), kRequest.size());
        for (;;) {
            const ssize_t n = read(c.out, buffer, sizeof buffer);
            if (n <= 0) std::exit(4);
            if (buffer[n - 1] == '\n') break;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    finish(c);
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

double startUpUs(const char* path) {
    const auto t0 = Clock::now();
    Child c = spawn(path);
    writeAll(c.in, kRequest.data(), kRequest.size());
    readLines(c.out, 1);
    const auto t1 = Clock::now();
    finish(c);
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

struct Stat {
    double median, low, high;
};

Stat summary(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void setCpus(bool pinned) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pinned) {
        CPU_SET(0, &set);
    } else {
        for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) CPU_SET(i, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

void row(const char* name, const char* unit, const Stat& helper, const Stat& base) {
    std::printf("| %-34s | %10.2f (%.2f-%.2f) | %10.2f (%.2f-%.2f) | %5.2fx |\n", name, helper.median, helper.low,
                helper.high, base.median, base.low, base.high, helper.median / base.median);
    (void)unit;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <helper> <baseline> <batched echo> <JSON echo> [--quick]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const char* helper = argv[1];
    const char* base = argv[2];
    const char* batched = argv[3];
    const char* jsonEcho = argv[4];
    const bool quick = argc > 5 && std::strcmp(argv[5], "--quick") == 0;
    const long requests = quick ? 100000 : 1000000;
    const long trips = quick ? 10000 : 100000;
    const int runs = quick ? 3 : 5;
    const int spawns = quick ? 50 : 200;

    std::vector<double> tH, tB, tBatched, tJson, memStartH, memStartB, memRunH, memRunB, unused1, unused2;
    for (int r = 0; r < runs; ++r) {
        for (auto [path, t, ms, mr] : {std::tuple{helper, &tH, &memStartH, &memRunH},
                                       std::tuple{base, &tB, &memStartB, &memRunB},
                                       std::tuple{batched, &tBatched, &unused1, &unused2},
                                       std::tuple{jsonEcho, &tJson, &unused1, &unused2}}) {
            const Throughput x = throughput(path, requests);
            t->push_back(x.seconds * 1000);
            ms->push_back(static_cast<double>(x.rssAfterStartKb) / 1024);
            mr->push_back(static_cast<double>(x.rssAfterRunKb) / 1024);
        }
    }
    std::vector<double> rtMedH[2], rtP99H[2], rtMedB[2], rtP99B[2];
    for (int pinned = 1; pinned >= 0; --pinned) {
        setCpus(pinned);
        for (int r = 0; r < std::max(1, runs / 2); ++r) {
            const RoundTrip h = roundTrip(helper, trips);
            const RoundTrip b = roundTrip(base, trips);
            rtMedH[pinned].push_back(h.medianUs);
            rtP99H[pinned].push_back(h.p99Us);
            rtMedB[pinned].push_back(b.medianUs);
            rtP99B[pinned].push_back(b.p99Us);
        }
    }
    setCpus(false);
    std::vector<double> sH, sB;
    for (int i = 0; i < spawns; ++i) {
        sH.push_back(startUpUs(helper));
        sB.push_back(startUpUs(base));
    }

    std::printf("| %-34s | %-25s | %-25s | ratio |\n", "measure (median, min-max)", "helper", "baseline");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(27, '-').c_str(),
                std::string(27, '-').c_str(), std::string(7, '-').c_str());
    const std::string tp = "throughput, " + std::to_string(requests) + " hellos (ms)";
    row(tp.c_str(), "ms", summary(tH), summary(tB));
    row("round trip pinned, median (us)", "us", summary(rtMedH[1]), summary(rtMedB[1]));
    row("round trip pinned, p99 (us)", "us", summary(rtP99H[1]), summary(rtP99B[1]));
    row("round trip unpinned, median (us)", "us", summary(rtMedH[0]), summary(rtMedB[0]));
    row("round trip unpinned, p99 (us)", "us", summary(rtP99H[0]), summary(rtP99B[0]));
    row("start-up to first reply (us)", "us", summary(sH), summary(sB));
    row("peak RSS after start-up (MiB)", "MiB", summary(memStartH), summary(memStartB));
    row("peak RSS after throughput (MiB)", "MiB", summary(memRunH), summary(memRunB));
    std::printf("\n| %-34s | %-25s | %-7s |\n", tp.c_str(), "median (min-max)", "helper/");
    std::printf("|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(27, '-').c_str(),
                std::string(9, '-').c_str());
    const Stat helperTime = summary(tH);
    for (auto [name, times] : {std::pair{"helper", &tH}, std::pair{"per-line echo (baseline)", &tB},
                               std::pair{"batched echo", &tBatched}, std::pair{"batched JSON echo", &tJson}}) {
        const Stat x = summary(*times);
        std::printf("| %-34s | %10.2f (%.2f-%.2f) | %6.2fx |\n", name, x.median, x.low, x.high,
                    helperTime.median / x.median);
    }
    return 0;
}
