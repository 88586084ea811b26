#include "platform/sim/calendar/ics_todos.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/sim/calendar/ics_events.h"
#include "platform/sim/calendar/ics_parse.h"
#include "platform/sim/calendar/ics_time.h"

#include <libical/ical.h>


namespace nh::sim {
namespace {

std::optional<std::string> propertyText(icalcomponent* c, icalproperty_kind kind,
                                        const char* (*get)(const icalproperty*)) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p) return std::nullopt;
    const char* value = get(p);
    if (!value) return std::nullopt;
    return utf8WithReplacement(value);
}

Date dateOfSeconds(std::int64_t seconds) { return Date{std::chrono::seconds(seconds)}; }

class TodoReader {
public:
    TodoReader(std::string_view fileName, const std::shared_ptr<const Calendar>& list, IcsBudget& budget,
               std::size_t limit, std::vector<std::unique_ptr<const Reminder>>& out)
        : fileName_(fileName), list_(list), budget_(budget), limit_(limit), out_(out) {}

    void readCalendar(icalcomponent* vcalendar) {
        // The file's zones, read here, live until the next calendar's.
        vtimezones_ = IcsZones::vtimezonesOf(vcalendar);
        budget_.zones->readFile(vtimezones_);
        for (icalcomponent* t = icalcomponent_get_first_component(vcalendar, ICAL_VTODO_COMPONENT); t;
             t = icalcomponent_get_next_component(vcalendar, ICAL_VTODO_COMPONENT)) {
            ++index_;
            if (out_.size() >= limit_) return;
            if (icalcomponent_get_first_property(t, ICAL_RECURRENCEID_PROPERTY)) continue;
            out_.push_back(std::make_unique<SimReminder>(fields(t)));
        }
    }

private:
    SimReminder::Fields fields(icalcomponent* todo) {
        SimReminder::Fields f;
        const std::string listId(list_->identifier());
        icalproperty* uid = icalcomponent_get_first_property(todo, ICAL_UID_PROPERTY);
        const char* uidText = uid ? icalproperty_get_uid(uid) : nullptr;
        if (uidText && *uidText) {
            f.externalIdentifier = utf8WithReplacement(uidText);
            f.identifier = listId + ":" + *f.externalIdentifier;
        } else {
            f.identifier = listId + ":" + utf8WithReplacement(fileName_) + "#" + std::to_string(index_);
        }
        f.list = list_;
        f.title = propertyText(todo, ICAL_SUMMARY_PROPERTY, icalproperty_get_summary);
        f.notes = propertyText(todo, ICAL_DESCRIPTION_PROPERTY, icalproperty_get_description);
        f.url = propertyText(todo, ICAL_URL_PROPERTY, icalproperty_get_url);
        if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY))
            f.priority = icalproperty_get_priority(p);
        // A task may be due in any year iCalendar can write, as a Mac keeps it.
        if (const auto due = propertyTime(icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY), budget_, kLastYear))
            f.due = DueDate{dateOfSeconds(instant(*due)), due->wall.is_date != 0};
        if (const auto completed = propertyTime(icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY),
                                                budget_, kLastYear)) {
            f.completed = true;
            f.completedAt = dateOfSeconds(instant(*completed));
        }
        if (icalproperty* status = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY))
            f.completed = f.completed || icalproperty_get_status(status) == ICAL_STATUS_COMPLETED;
        f.recurring = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY) != nullptr;
        return f;
    }

    std::string_view fileName_;
    const std::shared_ptr<const Calendar>& list_;
    IcsBudget& budget_;
    std::size_t limit_;
    std::vector<std::unique_ptr<const Reminder>>& out_;
    std::vector<IcsZones::FileVtimezone> vtimezones_;
    int index_ = 0;
};

}  // namespace

bool holdsTodo(std::string_view text) {
    constexpr std::string_view kBegin = "BEGIN:VTODO";
    for (std::size_t at = 0; at + kBegin.size() <= text.size();) {
        if ((at == 0 || text[at - 1] == '\n') && equalsIgnoringAsciiCase(text.substr(at, kBegin.size()), kBegin))
            return true;
        const auto next = text.find('\n', at);
        if (next == std::string_view::npos) return false;
        at = next + 1;
    }
    return false;
}

void appendIcsTodos(const std::string& text, std::string_view fileName, const std::shared_ptr<const Calendar>& list,
                    IcsBudget& budget, std::size_t limit, std::vector<std::unique_ptr<const Reminder>>& out) {
    // The events' reader: line by line, NUL bytes read as U+FFFD, and never
    // past the memory left.
    const auto root = parseIcsText(text).root;
    if (!root) return;
    struct ForgetFileZones {
        IcsZones& zones;
        ~ForgetFileZones() { zones.forgetFile(); }
    } forget{*budget.zones};
    TodoReader reader(fileName, list, budget, limit, out);
    switch (icalcomponent_isa(root.get())) {
    case ICAL_VCALENDAR_COMPONENT:
        reader.readCalendar(root.get());
        break;
    case ICAL_XROOT_COMPONENT:
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            reader.readCalendar(c);
        break;
    default:
        break;
    }
}

}  // namespace nh::sim
