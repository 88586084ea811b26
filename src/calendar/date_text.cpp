#include "calendar/date_text.h"

#include "base/civil_days.h"

namespace nh::calendar {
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
