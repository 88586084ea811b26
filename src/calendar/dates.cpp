#include "calendar/dates.h"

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
namespace {

char* putDigits(char* out, std::uint64_t value, int width) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = n; i < width; ++i) *out++ = '0';
    while (n) *out++ = digits[--n];
    return out;
}

}  // namespace

DateText dateText(Date date) {
    using namespace std::chrono;
    const std::int64_t seconds = floor<std::chrono::seconds>(date).time_since_epoch().count();
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const CivilDay civil = civilFromDays(days);

    DateText text;
    char* p = text.chars.data();
    std::uint64_t year = static_cast<std::uint64_t>(civil.year);
    if (civil.year < 0) {
        *p++ = '-';
        year = 0 - year;
    } else if (civil.year > 9999) {
        *p++ = '+';
    }
    p = putDigits(p, year, 4);
    *p++ = '-';
    p = putDigits(p, civil.month, 2);
    *p++ = '-';
    p = putDigits(p, civil.day, 2);
    *p++ = 'T';
    p = putDigits(p, static_cast<std::uint64_t>(secondOfDay / 3600), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<std::uint64_t>(secondOfDay / 60 % 60), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<std::uint64_t>(secondOfDay % 60), 2);
    *p++ = 'Z';
    text.size = static_cast<std::size_t>(p - text.chars.data());
    return text;
}

}  // namespace nh::calendar
