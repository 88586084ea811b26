// The iCalendar reader of the simulated store on any file: the events of a
// query's largest range (four years and a day, covering the seeds), each an
// occurrence that ends no earlier than it starts, with an availability, and
// whose event record can be sent; and the reminders of its VTODOs, at most as many as asked for,
// each with an identifier of its list, dates in the years 1 to 9999 and a
// record that can be sent.
#include "base/utf8.h"
#include "calendar/records.h"
#include "calendar/reminders.h"
#include "core/json_writer.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_todos.h"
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
            // The simulated store keeps an availability for every event.
            if (!calendar::eventAvailabilityText(event.availability())) std::abort();
            std::string record;
            JsonWriter out(record);
            calendar::writeEventRecord(out, event);
            if (!isValidUtf8(record)) std::abort();
        }
    }

    // Reminders: a file holds more VTODOs than the limit only when it is
    // large; a small limit shows that it is kept.
    constexpr std::size_t kLimit = 50;
    constexpr Date earliest{sys_days(year(1) / January / 1) - days(2)};
    constexpr Date latest{sys_days(year(10000) / January / 1) + days(2)};
    auto inYears = [&](Date d) { return d >= earliest && d <= latest; };
    std::vector<std::unique_ptr<const Reminder>> reminders;
    sim::IcsBudget todoBudget;
    todoBudget.zoneChanges = 1000;
    sim::appendIcsTodos(text, "todo.ics", calendar, todoBudget, kLimit, reminders);
    if (reminders.size() > kLimit) std::abort();
    for (const auto& reminder : reminders) {
        if (reminder->calendar() != calendar.get() || !reminder->identifier() ||
            !reminder->identifier()->starts_with("Work/main:"))
            std::abort();
        if (const auto due = reminder->dueDate(); due && !inYears(due->date)) std::abort();
        if (const auto done = reminder->completionDate(); done && (!inYears(*done) || !reminder->isCompleted()))
            std::abort();
        std::string record;
        JsonWriter out(record);
        calendar::writeReminderRecord(out, *reminder);
        if (!isValidUtf8(record)) std::abort();
    }
    return 0;
}
