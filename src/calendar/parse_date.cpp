#include "calendar/parse_date.h"

#include "base/ascii.h"
#include "base/civil_days.h"

namespace nh::calendar {
namespace {

// Reads a text from left to right; each step says whether it matched.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool digits(std::size_t count, int& value) {
        if (text_.size() - pos_ < count) return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        return true;
    }
    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool letter(char upper) { return literal(upper) || literal(asciiLower(upper)); }
    // 1 to 9 digits after the decimal point, as milliseconds (cut, not rounded).
    bool fraction(int& ms) {
        std::size_t count = 0;
        ms = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (count < 3) ms = ms * 10 + (text_[pos_] - '0');
            ++count;
            ++pos_;
        }
        for (std::size_t i = count; i < 3; ++i) ms *= 10;
        return count >= 1 && count <= 9;
    }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Date> parseDate(std::string_view text) {
    Reader r(text);
    int year, month, day, hour, minute, second, ms = 0;
    if (!(r.digits(4, year) && r.literal('-') && r.digits(2, month) && r.literal('-') && r.digits(2, day) &&
          r.letter('T') && r.digits(2, hour) && r.literal(':') && r.digits(2, minute) && r.literal(':') &&
          r.digits(2, second)))
        return std::nullopt;
    if (r.literal('.') && !r.fraction(ms)) return std::nullopt;
    int offsetMinutes = 0;
    if (!r.letter('Z')) {
        const bool east = r.literal('+');
        if (!east && !r.literal('-')) return std::nullopt;
        int oh, om;
        if (!r.digits(2, oh)) return std::nullopt;
        r.literal(':');
        if (!r.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = (east ? 1 : -1) * (oh * 60 + om);
    }
    if (!r.atEnd()) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil({year, static_cast<unsigned>(month), static_cast<unsigned>(day)});
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return Date(std::chrono::milliseconds(seconds * 1000 + ms));
}

}  // namespace nh::calendar
