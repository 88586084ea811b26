// Recurrence rules read as their text writes them, matched with what libical
// made of the same lines.
#include "platform/sim/calendar/ics_time.h"
#include "platform/sim/calendar/written_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nh::sim {
namespace {

// "<INTERVAL> <COUNT> <UNTIL>" of a rule (0 and - for none), or "refused".
std::string summary(const WrittenRule& rule) {
    if (rule.refused()) return "refused";
    return std::to_string(rule.interval()) + " " + std::to_string(rule.count()) + " " +
           (rule.until() ? icaltime_as_ical_string(*rule.until()) : "-");
}

// The rules of each VEVENT of a VCALENDAR of `body`, as written.
std::vector<std::vector<std::string>> rulesOf(const std::string& body) {
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
    const WrittenRules written = WrittenRules::of(text);
    std::unique_ptr<icalcomponent, ComponentFree> root(icalparser_parse_string(text.c_str()));
    std::vector<std::vector<std::string>> out;
    int ordinal = 0;
    for (icalcomponent* e = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        std::vector<std::string> rules;
        for (const WrittenRule& rule : written.rulesOf(++ordinal, e, true))
            rules.push_back(summary(rule));
        out.push_back(rules);
    }
    EXPECT_EQ(written.vevents(), ordinal) << body;
    return out;
}

TEST(WrittenRules, TheLinesAsLibicalReadsThem) {
    using Rules = std::vector<std::vector<std::string>>;
    const std::pair<std::string, Rules> cases[] = {
        // Folded anywhere, names in any case, a quoted ':' in a parameter.
        {"BEGIN:VEVENT\r\nDTSTART:20240101T100000Z\r\nRR\r\n ULE:FREQ=DAILY;INTER\r\n\tVAL=65537\r\nEND:VEVENT\r\n"
         "begin:vevent\r\nrrule;X-A=\"a:b\":freq=weekly;count=3\r\nend:vevent\r\n",
         {{"65537 0 -"}, {"1 3 -"}}},
        // libical drops the first rule (its short turns negative) and keeps
        // the second: both are read.
        {"BEGIN:VEVENT\r\nRRULE:FREQ=DAILY;INTERVAL=40000\r\nRRULE:FREQ=YEARLY;COUNT=4294967297\r\nEND:VEVENT\r\n",
         {{"40000 0 -", "1 4294967297 -"}}},
        {"BEGIN:VEVENT\r\nRRULE:FREQ=DAILY;UNTIL=99991231T235959Z\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nRRULE:FREQ=WEEKLY;UNTIL=20260301;BYDAY=MO,WE\r\nEND:VEVENT\r\n",
         {{"1 0 99991231T235959Z"}, {"1 0 20260301"}}},
        // A VALARM's rule, or a nested VEVENT's, is not the event's.
        {"BEGIN:VEVENT\r\nBEGIN:VALARM\r\nRRULE:FREQ=DAILY\r\nEND:VALARM\r\nRRULE:FREQ=MONTHLY;INTERVAL=2\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nBEGIN:VEVENT\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\nEND:VEVENT\r\n",
         {{"2 0 -"}, {}}},
        // No rule RFC 5545 writes.
        {"BEGIN:VEVENT\r\nRRULE:FREQ=DAILY;INTERVAL=0\r\nRRULE:FREQ=DAILY;COUNT=3;UNTIL=20240301T000000Z\r\n"
         "RRULE:FREQ=DAILY;UNTIL=20261301\r\nRRULE:INTERVAL=2\r\nRRULE:FREQ=DAILY;INTERVAL=2;INTERVAL=3\r\n"
         "RRULE:FREQ=FORTNIGHTLY\r\nRRULE:FREQ=DAILY;BYDAY=XX\r\nRRULE:FREQ=DAILY;COUNT=-5\r\nEND:VEVENT\r\n",
         {{"refused", "refused", "refused", "refused", "refused", "refused", "refused", "refused"}}},
    };
    for (const auto& [body, rules] : cases) EXPECT_EQ(rulesOf(body), rules) << body;
}

TEST(WrittenRules, ATextThatIsNotTheTreeRefusesTheTreesRules) {
    // When the text's events are not libical's, no rule is read as written.
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const WrittenRules written = WrittenRules::of(text);
    std::unique_ptr<icalcomponent, ComponentFree> root(icalparser_parse_string(text.c_str()));
    icalcomponent* vevent = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
    ASSERT_TRUE(vevent);
    const auto read = written.rulesOf(1, vevent, true);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0].refused());
    for (const auto& rules : {written.rulesOf(1, vevent, false), written.rulesOf(2, vevent, true)}) {
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_TRUE(rules[0].refused());
    }
}

}  // namespace
}  // namespace nh::sim
