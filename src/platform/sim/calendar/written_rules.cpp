#include "platform/sim/calendar/written_rules.h"

#include "base/ascii.h"
#include "base/civil_days.h"
#include "platform/sim/calendar/week_rules.h"

#include <algorithm>
#include <climits>

namespace nh::sim {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t wallOf(const icaltimetype& t) {
    const std::int64_t day = daysFromCivil({t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)});
    return t.is_date ? day * kDay : day * kDay + t.hour * 3600 + t.minute * 60 + t.second;
}

// A positive number as RFC 5545 writes one (digits; a "+" before them, as
// libical reads, is let pass), at most WrittenRule::kMaxNumber; none for
// anything else, 0 included.
std::optional<std::int64_t> positiveNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(WrittenRule::kMaxNumber, value * 10 + (c - '0'));
    }
    if (value == 0) return std::nullopt;
    return value;
}

int digits(std::string_view text) {
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
}

// UNTIL: a date (YYYYMMDD) or a date-time (YYYYMMDDTHHMMSS, in UTC with a
// final Z) of the years 1 to 9999 that the calendar has.
std::optional<icaltimetype> untilTime(std::string_view text) {
    const bool date = text.size() == 8;
    if (!date && !(text.size() == 15 || (text.size() == 16 && text.back() == 'Z'))) return std::nullopt;
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 15); ++i)
        if (i != 8 ? text[i] < '0' || text[i] > '9' : text[i] != 'T') return std::nullopt;
    icaltimetype t = icaltime_null_time();
    t.year = digits(text.substr(0, 4));
    t.month = digits(text.substr(4, 2));
    t.day = digits(text.substr(6, 2));
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > static_cast<int>(daysInMonth(t.year, static_cast<unsigned>(t.month))))
        return std::nullopt;
    if (date) {
        t.is_date = 1;
        return t;
    }
    t.hour = digits(text.substr(9, 2));
    t.minute = digits(text.substr(11, 2));
    t.second = digits(text.substr(13, 2));
    if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;
    if (text.size() == 16) t.zone = icaltimezone_get_utc_timezone();
    return t;
}

std::optional<icalrecurrencetype_frequency> frequencyOf(std::string_view text) {
    static constexpr std::pair<std::string_view, icalrecurrencetype_frequency> kNames[] = {
        {"SECONDLY", ICAL_SECONDLY_RECURRENCE}, {"MINUTELY", ICAL_MINUTELY_RECURRENCE},
        {"HOURLY", ICAL_HOURLY_RECURRENCE},     {"DAILY", ICAL_DAILY_RECURRENCE},
        {"WEEKLY", ICAL_WEEKLY_RECURRENCE},     {"MONTHLY", ICAL_MONTHLY_RECURRENCE},
        {"YEARLY", ICAL_YEARLY_RECURRENCE},
    };
    for (const auto& [name, freq] : kNames)
        if (equalsIgnoringAsciiCase(text, name)) return freq;
    return std::nullopt;
}

}  // namespace

WrittenRule WrittenRule::refusedRule() {
    WrittenRule rule;
    rule.refused_ = true;
    return rule;
}

WrittenRule WrittenRule::read(std::string_view text, icalproperty* property) {
    WrittenRule rule;
    bool interval = false;
    std::string others;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        const std::string_view part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) return refusedRule();
        const std::string_view name = part.substr(0, equals), value = part.substr(equals + 1);
        if (equalsIgnoringAsciiCase(name, "FREQ")) {
            const auto freq = frequencyOf(value);
            if (!freq || rule.frequency_ != ICAL_NO_RECURRENCE) return refusedRule();
            rule.frequency_ = *freq;
        } else if (equalsIgnoringAsciiCase(name, "INTERVAL")) {
            const auto n = positiveNumber(value);
            if (!n || interval) return refusedRule();
            rule.interval_ = *n;
            interval = true;
        } else if (equalsIgnoringAsciiCase(name, "COUNT")) {
            const auto n = positiveNumber(value);
            if (!n || rule.count_ != 0) return refusedRule();
            rule.count_ = *n;
        } else if (equalsIgnoringAsciiCase(name, "UNTIL")) {
            const auto until = untilTime(value);
            if (!until || rule.until_) return refusedRule();
            rule.until_ = until;
        } else {
            others += ';';
            others += part;
        }
    }
    // RFC 5545: COUNT and UNTIL never both.
    if (rule.frequency_ == ICAL_NO_RECURRENCE || (rule.count_ != 0 && rule.until_)) return refusedRule();
    rule.property_ = property;
    if (!property) {
        rule.text_ = std::string("FREQ=") + icalrecur_freq_to_string(rule.frequency_) + others;
        if (icalrecurrencetype_from_string(rule.text_.c_str()).freq == ICAL_NO_RECURRENCE) return refusedRule();
    }
    return rule;
}

icalrecurrencetype WrittenRule::parts() const {
    icalrecurrencetype rule;
    if (refused_) {
        icalrecurrencetype_clear(&rule);
        return rule;
    }
    rule = property_ ? icalproperty_get_rrule(property_) : icalrecurrencetype_from_string(text_.c_str());
    rule.interval = static_cast<short>(std::min<std::int64_t>(interval_, SHRT_MAX));
    rule.count = 0;
    rule.until = icaltime_null_time();
    return rule;
}

void WrittenRule::learnEnd(std::int64_t lastStart, std::int64_t cost, std::uint64_t serial) {
    lastStart_ = lastStart;
    learnedCost_ = cost;
    chargedTo_ = serial;
}

void WrittenRule::endOfCount(const icaltimetype& dtstart) {
    if (refused_ || count_ == 0 || lastStart_) return;
    const auto plain = PlainRule::of(parts(), dtstart, interval_);
    if (!plain) return;
    // DTSTART is the first occurrence, and so the first of COUNT, also when
    // the rule itself would not give it.
    const std::int64_t n = plain->givesDtstart() ? count_ : count_ - 1;
    if (n == 0) {
        lastStart_ = wallOf(dtstart);
        return;
    }
    lastStart_ = plain->nth(n);
    // Past the year 9999 the rule gives what it would without COUNT.
    if (!lastStart_) count_ = 0;
}

namespace {

// One line of the text as libical reads it: its folded continuations
// joined, kept as pieces until its name shows it is one of interest.
class LogicalLine {
public:
    void start(std::string_view piece) {
        pieces_.clear();
        pieces_.push_back(piece);
    }
    void append(std::string_view piece) { pieces_.push_back(piece); }
    bool empty() const { return pieces_.empty(); }

    // The name: what comes before the first ';' or ':', read no further
    // than `most` characters (longer names are of no interest: "").
    std::string name(std::size_t most) const {
        std::string out;
        for (const std::string_view piece : pieces_) {
            for (const char c : piece) {
                if (c == ';' || c == ':') return out;
                if (out.size() == most) return "";
                out += c;
            }
        }
        return out;
    }
    // The value: what follows the first ':' outside a quoted parameter.
    std::string value() const {
        std::string whole;
        for (const std::string_view piece : pieces_) whole += piece;
        bool quoted = false;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == '"') quoted = !quoted;
            if (whole[i] == ':' && !quoted) return whole.substr(i + 1);
        }
        return "";
    }

private:
    std::vector<std::string_view> pieces_;
};

}  // namespace

WrittenRules WrittenRules::of(std::string_view text) {
    WrittenRules out;
    // The components open at this line: for each, the VEVENT's place in
    // `rules_` when it is one directly inside a top-level VCALENDAR, -2 for
    // a VCALENDAR, -1 for any other.
    std::vector<int> open;
    constexpr int kVcalendar = -2, kOther = -1;
    LogicalLine line;
    auto readLine = [&] {
        if (line.empty()) return;
        const std::string name = line.name(5);
        if (equalsIgnoringAsciiCase(name, "BEGIN")) {
            const std::string kind = line.value();
            if (equalsIgnoringAsciiCase(kind, "VCALENDAR")) {
                open.push_back(kVcalendar);
            } else if (equalsIgnoringAsciiCase(kind, "VEVENT") && open.size() == 1 && open[0] == kVcalendar) {
                open.push_back(static_cast<int>(out.rules_.size()));
                out.rules_.emplace_back();
            } else {
                open.push_back(kOther);
            }
        } else if (equalsIgnoringAsciiCase(name, "END")) {
            if (!open.empty()) open.pop_back();
        } else if (equalsIgnoringAsciiCase(name, "RRULE")) {
            if (!open.empty() && open.back() >= 0) out.rules_[static_cast<std::size_t>(open.back())].push_back(line.value());
        }
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view physical = text.substr(at, end - at);
        at = end + 1;
        if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') && !line.empty()) {
            line.append(physical.substr(1));
            continue;
        }
        readLine();
        line.start(physical);
    }
    readLine();
    return out;
}

std::vector<WrittenRule> WrittenRules::rulesOf(int ordinal, icalcomponent* vevent, bool texts) const {
    std::vector<icalproperty*> properties;
    for (icalproperty* p = icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(vevent, ICAL_RRULE_PROPERTY))
        properties.push_back(p);
    const std::vector<std::string>* written =
        texts && ordinal >= 1 && ordinal <= vevents() ? &rules_[static_cast<std::size_t>(ordinal - 1)] : nullptr;
    std::vector<WrittenRule> out;
    if (!written) {
        out.assign(properties.size(), WrittenRule::refusedRule());
        return out;
    }
    // libical keeps a property for each rule it can read and drops the
    // others: its own reading of each text says which.
    std::size_t next = 0;
    const bool all = written->size() == properties.size();
    for (const std::string& text : *written) {
        const bool kept = all || icalrecurrencetype_from_string(text.c_str()).freq != ICAL_NO_RECURRENCE;
        icalproperty* property = kept && next < properties.size() ? properties[next] : nullptr;
        if (kept) ++next;
        out.push_back(WrittenRule::read(text, property));
    }
    if (next != properties.size()) out.assign(std::max(out.size(), properties.size()), WrittenRule::refusedRule());
    return out;
}

}  // namespace nh::sim
