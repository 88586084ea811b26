// In-process costs of the helper's own work, without pipes or threads.
#include "core/dispatcher.h"
#include "core/parse_request.h"
#include "core/serialize_line.h"
#include "fakes/fake_platform.h"

#include <benchmark/benchmark.h>

namespace nh {
namespace {

void ParseRequestLine(benchmark::State& state) {
    const std::string line = R"({"id":12345,"type":"calendar.events","from":"2024-05-01T00:00:00Z",)"
                             R"("to":"2024-05-08T00:00:00Z","calendars":["work/main","home/family"]})";
    for (auto _ : state) benchmark::DoNotOptimize(parseRequest(line));
}
BENCHMARK(ParseRequestLine);

void HelloReply(benchmark::State& state) {
    test::FakeHelper fakes;
    std::string out;
    Helper helper{fakes.platform, [&out](const json::object& m) { out = *serializeLine(m); }, {}};
    const json::object request = *parseRequest(R"({"id":1,"type":"hello"})");
    for (auto _ : state) {
        handle(helper, request);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(HelloReply);

}  // namespace
}  // namespace nh

BENCHMARK_MAIN();
