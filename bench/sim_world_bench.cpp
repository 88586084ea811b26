// In-process costs of the simulated Mac reading its world.
#include "core/output.h"
#include "fakes/fake_platform.h"
#include "mic/watcher.h"
#include "platform/sim/audio/audio.h"
#include "platform/sim/world/world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

namespace nh {
namespace {

class Discard : public Output {
public:
    void endIfClosed() override {}

protected:
    void writeLines(std::string_view) override {}
};

// A world of `count` audio processes, every other one recording, each with a
// path outside any bundle, in a folder that lives as long as the benchmark.
std::filesystem::path worldOfProcesses(int count) {
    char pattern[] = "/tmp/nh-bench-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir) return {};
    json::array processes;
    json::object pids;
    for (int i = 0; i < count; ++i) {
        const int pid = 1000 + i;
        processes.push_back(json::object{{"object", 100 + i}, {"input", i % 2}, {"pid", pid},
                                         {"bundleId", "com.example.rec" + std::to_string(i)}});
        pids[std::to_string(pid)] = "/usr/local/bin/rec" + std::to_string(i);
    }
    std::ofstream(std::filesystem::path(dir) / "system.json")
        << json::serialize(json::object{{"audio", {{"processes", processes}}}, {"pids", pids}});
    return dir;
}

// One tick of the microphone watcher over the simulated audio system of
// `range(0)` processes, reading system.json once for the tick (as the helper
// does), or, with `range(1)` 0, once for every call (as it did).
void SimMicTick(benchmark::State& state) {
    const std::filesystem::path dir = worldOfProcesses(static_cast<int>(state.range(0)));
    const sim::World world(dir);
    test::FakeHelper fakes;
    sim::SimAudio audio(world, state.range(1) ? &fakes.loop : nullptr);
    Platform platform{fakes.loop, fakes.system, fakes.store, fakes.bundles, audio,
                      fakes.workspace, fakes.images, fakes.accessibility, fakes.colors};
    Discard output;
    mic::Watcher watcher(platform, output);
    for (auto _ : state) {
        watcher.poll();
        fakes.loop.runPosted();  // the end of the tick: the next one reads the world afresh
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SimMicTick)->Args({500, 0})->Args({500, 1})->Args({5000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nh
