#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh::sim {

// A recurrence rule (RRULE) of an event, read as its text writes it. libical
// reads INTERVAL into a short and COUNT into an int, so that INTERVAL=65537
// is 1, 40000 drops the whole rule and COUNT=4294967297 is 1; here the
// numbers are those written, and a rule whose text is no rule RFC 5545 can
// write (no FREQ, an INTERVAL or COUNT that is no positive number, an UNTIL
// that is no date, COUNT beside UNTIL, one of them twice) is refused: it can
// be followed in no way that is the one written. The other parts (BYDAY,
// WKST, ...) are libical's.
class WrittenRule {
public:
    // The largest INTERVAL and COUNT kept: more than any rule reaches by the
    // year 9999 (3.2e11 seconds from the year 1), so a larger one means the
    // same.
    static constexpr std::int64_t kMaxNumber = 1'000'000'000'000;

    // The rule of the RRULE value `text`; `property` is libical's RRULE
    // property of it, or none when libical dropped it (it then reads the
    // rule's other parts again from the text when asked).
    static WrittenRule read(std::string_view text, icalproperty* property);
    // A rule that cannot be read as written.
    static WrittenRule refusedRule();

    bool refused() const { return refused_; }
    icalrecurrencetype_frequency frequency() const { return frequency_; }
    std::int64_t interval() const { return interval_; }
    std::int64_t count() const { return count_; }  // 0: none
    const std::optional<icaltimetype>& until() const { return until_; }
    // The rule's parts as libical's iterator takes them: FREQ, the BY parts
    // and WKST as written, INTERVAL as far as a short holds it (the larger
    // are the caller's to refuse or walk itself), no COUNT and no UNTIL (the
    // caller applies both). FREQ is none when libical cannot read them.
    icalrecurrencetype parts() const;

    // The wall-clock time (wallSeconds) of the rule's last occurrence, once
    // known: for a plain rule with COUNT worked out when the file is read
    // (endOfCount), for another rule with COUNT learned by the walk that
    // first reached it (learnEnd).
    std::optional<std::int64_t> lastStart() const { return lastStart_; }
    // Whether the last occurrence was learned by walking, and what that walk
    // cost (in the budget's periods), charged once to each request that
    // passes over the rule by it: `serial` names the request.
    bool learned() const { return learnedCost_ >= 0; }
    std::int64_t learnedCost() const { return learnedCost_; }
    bool chargedTo(std::uint64_t serial) const { return chargedTo_ == serial; }
    void charge(std::uint64_t serial) { chargedTo_ = serial; }
    void learnEnd(std::int64_t lastStart, std::int64_t cost, std::uint64_t serial);
    // Works out the last occurrence of a plain rule with COUNT (PlainRule)
    // from DTSTART: arithmetic, no walk. Leaves others unknown.
    void endOfCount(const icaltimetype& dtstart);

    // Bytes held, besides the object itself.
    std::size_t heapBytes() const { return text_.capacity(); }

private:
    bool refused_ = false;
    icalrecurrencetype_frequency frequency_ = ICAL_NO_RECURRENCE;
    std::int64_t interval_ = 1;
    std::int64_t count_ = 0;
    std::optional<icaltimetype> until_;
    icalproperty* property_ = nullptr;
    std::string text_;  // FREQ and the other parts, when libical dropped the property
    std::optional<std::int64_t> lastStart_;
    std::int64_t learnedCost_ = -1;
    std::uint64_t chargedTo_ = 0;
};

// The RRULEs of the VEVENTs of an iCalendar text, as written. libical keeps
// no text of a rule it read, so the text's lines are read here the way
// libical reads them (a line that starts with a space or tab continues the
// one before, BEGIN and END nest components, names in any case), once, when
// the file is parsed.
class WrittenRules {
public:
    static WrittenRules of(std::string_view text);

    // The VEVENTs found directly inside a VCALENDAR at the top of the text:
    // those libical's tree holds as a VCALENDAR's events.
    int vevents() const { return static_cast<int>(rules_.size()); }
    // The rules of the `ordinal`-th of those VEVENTs (from 1), `vevent` in
    // libical's tree, each matched with libical's RRULE property of it. When
    // the text and the tree do not agree (`texts` false: the text's VEVENTs
    // are not the tree's; or another number of rules), every rule libical
    // has of the VEVENT is refused.
    std::vector<WrittenRule> rulesOf(int ordinal, icalcomponent* vevent, bool texts) const;

private:
    std::vector<std::vector<std::string>> rules_;  // RRULE values by VEVENT, from the first
};

}  // namespace nh::sim
