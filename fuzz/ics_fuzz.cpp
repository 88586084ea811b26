// The iCalendar reader of the simulated store on any file: the events of a
// query's largest range (four years and a day, covering the seeds), each an
// occurrence that ends no earlier than it starts and whose event record can
// be sent.
#include "base/utf8.h"
#include "calendar/records.h"
#include "core/json_writer.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/vdir_calendars.h"

#include <cstdint>
#include <cstdlib>

using namespace nh;
using namespace std::chrono;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto calendar =
        std::make_shared<const sim::SimCalendar>("Work/main", "Main", "Work", nullptr, "/nowhere");
    static const std::vector<std::string> me{"me@example.com", "mailto:user01@example.com"};
    constexpr Date from{sys_days(year(2026) / January / 1)};
    constexpr Date to{sys_days(year(2030) / January / 2)};

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<const Event>> events;
    // A tenth of a query's budget: the same paths, at a tenth of the cost of
    // the inputs that use it all up.
    sim::IcsBudget budget;
    budget.periods = 50000;
    budget.steps = 10000;
    budget.zoneChanges = 1000;
    sim::appendIcsEvents(sim::IcsSource{text, "event.ics", calendar, me}, from, to, budget, events);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = *events[i];
        if (event.endDate() < event.startDate() || event.startDate() >= to) std::abort();
        // Occurrences of one event share its texts; the first few records show
        // whether they can be sent, and building thousands slows the search.
        if (i < 64) {
            std::string record;
            JsonWriter out(record);
            calendar::writeEventRecord(out, event);
            if (!isValidUtf8(record)) std::abort();
        }
    }
    return 0;
}
