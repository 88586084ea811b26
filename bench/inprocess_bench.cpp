// In-process costs of the helper's own work, without pipes or threads.
#include "apps/icons.h"
#include "calendar/range.h"
#include "calendar/records.h"
#include "core/json_writer.h"
#include "core/output.h"
#include "core/request.h"
#include "fakes/fake_platform.h"
#include "helper/helper.h"
#include "mic/watcher.h"
#include "platform/sim/apps/workspace.h"
#include "platform/sim/calendar/event_store.h"
#include "platform/sim/images/images.h"
#include "platform/sim/system/main_loop.h"
#include "platform/sim/system/system.h"
#include "platform/sim/world/world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nh {
namespace {

// An output that hands every line to `onLine` and writes it nowhere.
class Discard : public Output {
public:
    explicit Discard(std::function<void(std::string_view)> onLine) : onLine_(std::move(onLine)) {}
    void endIfClosed() override {}

protected:
    void writeLines(std::string_view line) override { onLine_(line); }

private:
    std::function<void(std::string_view)> onLine_;
};

void ParseRequestLine(benchmark::State& state) {
    const std::string line = R"({"id":12345,"type":"calendar.events","from":"2024-05-01T00:00:00Z",)"
                             R"("to":"2024-05-08T00:00:00Z","calendars":["work/main","home/family"]})";
    // Into a batch's memory, given back every 1,024 lines as the main
    // thread gives back a batch's.
    BatchMemory memory;
    std::size_t lines = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseRequest(line, memory));
        if (++lines % 1024 == 0) memory.release();
    }
}
BENCHMARK(ParseRequestLine);

void HelloReply(benchmark::State& state) {
    test::FakeHelper fakes;
    Discard output([](std::string_view line) { benchmark::DoNotOptimize(line); });
    Helper helper(fakes.platform, output);
    const json::object request = *parseRequest(R"({"id":1,"type":"hello"})");
    for (auto _ : state) handle(helper, request);
}
BENCHMARK(HelloReply);

// A store of `count` events of a weekly meeting's size: a title, a location,
// notes, an organizer and three attendees, one of them the user.
test::FakeEventStore& storeOf(int count) {
    static std::map<int, test::FakeEventStore> stores;
    auto& store = stores[count];
    if (!store.eventList.empty()) return store;
    store.calendarList.push_back({"work/main", "Work", "Example Corp", std::nullopt});
    const auto attendee = [](const char* name, const char* mail, ParticipantStatus s, bool me) {
        return test::ParticipantData{name, std::string("mailto:") + mail, s, me};
    };
    for (int i = 0; i < count; ++i) {
        test::EventData e;
        e.identifier = "work/main:" + std::to_string(i) + "-weekly@example.com";
        e.externalIdentifier = std::to_string(i) + "-weekly@example.com";
        e.calendarId = "work/main";
        e.title = "Weekly planning \xe2\x80\x94 team " + std::to_string(i % 7);
        e.start = Date{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} + std::chrono::hours(24 * (i % 365))};
        e.end = e.start + std::chrono::hours(1);
        e.location = "Room 4.12, Main Building";
        e.notes = "Agenda:\n1. Status\n2. Risks\n3. Next steps";
        e.organizer = attendee("Ana Lima", "ana.lima@example.com", ParticipantStatus::accepted, false);
        e.attendees = {attendee("Ana Lima", "ana.lima@example.com", ParticipantStatus::accepted, false),
                       attendee("Jane Doe", "jane.doe@example.com", ParticipantStatus::tentative, true),
                       attendee("Bo Chen", "bo%2Bwork@example.com", ParticipantStatus::pending, false)};
        store.eventList.push_back(std::move(e));
    }
    return store;
}

std::vector<std::unique_ptr<const Event>> fetched(int count) {
    auto& store = storeOf(count);
    const auto calendars = store.calendars();
    const Calendar* chosen[] = {calendars.front().get()};
    return store.events(Date{}, Date{}, chosen);
}

// The reply written straight from the store's events, as "calendar.events"
// does it.
void EventRecords(benchmark::State& state) {
    const auto events = fetched(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    Discard output([&bytes](std::string_view line) { bytes += line.size(); });
    const Replier replier(output, {json::value(1), {}});
    for (auto _ : state) {
        replier.replyWith(
            [&events](JsonWriter& out) {
                out.beginArray();
                for (const auto& event : events) calendar::writeEventRecord(out, *event);
                out.endArray();
            },
            calendar::eventRecordsRoom(events) + 64);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EventRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The yardstick: Boost.JSON serialising an equivalent value built beforehand.
void SerializePrebuiltRecords(benchmark::State& state) {
    const auto events = fetched(static_cast<int>(state.range(0)));
    std::string text;
    JsonWriter out(text);
    out.beginObject();
    out.key("id");
    out.integer(1);
    out.key("result");
    out.beginArray();
    for (const auto& event : events) calendar::writeEventRecord(out, *event);
    out.endArray();
    out.endObject();
    const json::value message = json::parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(json::serialize(message));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SerializePrebuiltRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One watcher tick with 20 audio processes of which 5 record, each inside an
// application bundle; the list is unchanged, so nothing is sent.
void MicTick(benchmark::State& state) {
    test::FakeHelper fakes;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const AudioObjectId object = 100 + i;
        const std::int32_t pid = 500 + static_cast<std::int32_t>(i);
        fakes.audio.list.push_back(object);
        fakes.audio.processes[object] = {i % 4 == 0 ? 1u : 0u, pid, std::optional<std::string>("com.example.app" + std::to_string(i))};
        const std::string app = "/Applications/App" + std::to_string(i) + ".app";
        fakes.audio.paths[pid] = app + "/Contents/MacOS/App";
        fakes.bundles.entries[app] = {"com.example.app" + std::to_string(i),
                                      {{"CFBundleDisplayName", InfoValue{true, "App " + std::to_string(i)}}}};
    }
    int sent = 0;
    Discard output([&sent](std::string_view) { ++sent; });
    mic::Watcher watcher(fakes.platform, output);
    watcher.poll();
    for (auto _ : state) watcher.poll();
    if (sent != 1) state.SkipWithError("the list changed");
}
BENCHMARK(MicTick);

// An application icon rendered at 128 points (256 x 256 pixels) from the
// demo world's .icns, encoded as PNG and base64.
void IconRender256(benchmark::State& state) {
    const sim::World world(std::filesystem::path(NATIVE_HELPER_SOURCE_DIR) / "examples/world");
    sim::SimWorkspace workspace(world);
    sim::SimImages images(world);
    for (auto _ : state) {
        auto icon = apps::iconBase64Png(workspace, images, "/Applications/Wayfarer.app", 128);
        if (!icon) state.SkipWithError("no icon");
        benchmark::DoNotOptimize(icon);
    }
}
BENCHMARK(IconRender256)->Unit(benchmark::kMillisecond);

// A range split into windows of four years over a store that searches like
// the platform's and holds nothing: what the split itself costs for each
// window (Arg: years; 1,000 years are 250 windows).
void EventsOfEmptyYears(benchmark::State& state) {
    test::FakeEventStore store;
    store.searchesLikeThePlatform = true;
    store.calendarList.push_back({"work/main", "Work", std::nullopt, std::nullopt});
    const auto calendars = store.calendars();
    const Calendar* chosen[] = {calendars.front().get()};
    const Date from{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
    const Date to = from + std::chrono::days(365 * state.range(0) + state.range(0) / 4);
    for (auto _ : state) {
        store.queries.clear();
        benchmark::DoNotOptimize(calendar::eventsInRange(store, from, to, chosen));
    }
    state.counters["windows"] = static_cast<double>(store.queries.size());
}
BENCHMARK(EventsOfEmptyYears)->Arg(4)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The simulated Mac's store over a calendar of 40 files of one event each,
// all in 2026 (the vdir layout: one event a file), asked for four years and
// for a thousand (Arg) from 2026: the events are the same, so the rest is
// what the empty windows cost. Each window is one search of the store, which
// reads the calendar's files afresh.
void SimEventsOfYears(benchmark::State& state) {
    char dirTemplate[] = "/tmp/nh-bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) return state.SkipWithError("no temporary folder");
    const std::filesystem::path dir(dirTemplate);
    const auto calendarDir = dir / "calendars" / "work" / "main";
    std::filesystem::create_directories(calendarDir);
    for (int i = 0; i < 40; ++i) {
        std::ofstream(calendarDir / ("e" + std::to_string(i) + ".ics"))
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:e" << i
            << "\r\nSUMMARY:Meeting " << i << "\r\nDTSTART:202603" << 10 + i % 18 << "T090000Z\r\nDURATION:PT1H\r\n"
            << "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    {
        const sim::World world(dir);
        sim::SimMainLoop loop;
        sim::SimSystem system(world);
        sim::SimEventStore store(world, loop, system);
        const auto calendars = store.calendars();
        std::vector<const Calendar*> chosen;
        for (const auto& c : calendars) chosen.push_back(c.get());
        const Date from{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
        const Date to = from + std::chrono::days(365 * state.range(0) + state.range(0) / 4);
        std::size_t found = 0;
        for (auto _ : state) found = calendar::eventsInRange(store, from, to, chosen).size();
        state.counters["events"] = static_cast<double>(found);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(SimEventsOfYears)->Arg(4)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nh

BENCHMARK_MAIN();
