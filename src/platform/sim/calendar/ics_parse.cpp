#include "platform/sim/calendar/ics_parse.h"

#include "base/ascii.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace nh::sim {
namespace {

// What libical makes of a text, at its peak, by what the text holds:
// measured with libical 3.0 on x86-64 glibc (the least address space in which
// its parse of a text of each shape completes), then rounded up. The tests
// (IcsParse.*) hold the figures to libical's real peak, shape by shape,
// under a limit of address space.
constexpr std::uint64_t kFixedBytes = 256 << 10;  // the parser and its root, whatever the text
// A content line: its property and value. A value of text never fails to
// parse; one of another type may, and then carries an error besides (a
// DTSTART of "x": 495 bytes, where a text's line takes about 300).
constexpr std::uint64_t kTextLineBytes = 320;
constexpr std::uint64_t kTypedLineBytes = 576;
// A line libical reports as broken, with an error of its own: no name, no
// colon, no value, or a parameter without "=" (a line "a": 528 bytes).
constexpr std::uint64_t kBrokenLineBytes = 448;
constexpr std::uint64_t kParameterBytes = 192;  // one parameter; one without "=" is a broken line besides
// Bytes of the text: a line's name and parameters are copied several times
// (4 a byte), its value kept once (5/4 a byte, with the allocator's
// rounding), and the longest line is read, unfolded and unescaped in copies
// of its own (4 a byte) while it is parsed.
constexpr std::uint64_t kHeadByteFactor = 4;
constexpr std::uint64_t kLongestLineFactor = 4;
// A recurrence rule's value (RRULE, EXRULE, or any VALUE=RECUR): libical's
// fixed arrays, 2,896 bytes, with the rest of the line (3,239 a line of
// "RRULE:FREQ=DAILY").
constexpr std::uint64_t kRecurrenceBytes = 3328;
// The properties of several values (RFC 5545's lists) are copied, parameters
// and all, for each further value, up to 500 values a line, after which
// libical drops the rest.
constexpr std::uint64_t kValueCopyBytes = 448;
constexpr std::uint64_t kMostValues = 500;

// Whether the values of property `name` are text, which never fails to
// parse: names libical reads as TEXT, and X- names (unless a VALUE parameter
// gives another type, counted as typed by the caller).
bool textValued(std::string_view name) {
    if (name.size() >= 2 && equalsIgnoringAsciiCase(name.substr(0, 2), "X-")) return true;
    for (std::string_view text : {"SUMMARY", "DESCRIPTION", "LOCATION", "COMMENT", "UID", "CONTACT", "CATEGORIES",
                                  "RESOURCES", "RELATED-TO", "TZID", "TZNAME", "PRODID", "VERSION", "CALSCALE",
                                  "BEGIN", "END"})
        if (equalsIgnoringAsciiCase(name, text)) return true;
    return false;
}

// Whether libical copies property `name` for each further value (RFC 5545's
// lists of values).
bool copiedPerValue(std::string_view name) {
    for (std::string_view list : {"CATEGORIES", "RESOURCES", "RDATE", "EXDATE", "FREEBUSY"})
        if (equalsIgnoringAsciiCase(name, list)) return true;
    return false;
}

// The cost of one content line, read a piece at a time: a physical line,
// then each line folded onto it (its leading blank taken off), as libical
// unfolds them.
class LineCost {
public:
    void add(std::string_view piece) {
        length_ += piece.size();
        std::size_t i = 0;
        for (; i < piece.size() && !inValue_; ++i) {
            const char c = piece[i];
            ++headBytes_;
            if (!nameDone_) {
                if (c == ';' || c == ':') {
                    nameDone_ = true;
                } else {
                    if (nameLength_ < name_.size()) name_[nameLength_] = c;
                    ++nameLength_;
                    continue;
                }
            }
            // Parameters up to the first colon outside quotes; values after it.
            if (c == '"') {
                quoted_ = !quoted_;
            } else if (quoted_) {
            } else if (c == ';') {
                if (parameters_ > 0 && !hasEquals_) ++brokenParameters_;
                ++parameters_;
                hasEquals_ = false;
            } else if (c == '=') {
                hasEquals_ = true;
            } else if (c == ':') {
                if (parameters_ > 0 && !hasEquals_) ++brokenParameters_;
                inValue_ = true;
            }
            if (parameters_ > 0 && !inValue_ && i + 6 <= piece.size() &&
                equalsIgnoringAsciiCase(piece.substr(i, 6), "=RECUR"))
                recurValue_ = true;
        }
        if (!inValue_) return;
        const std::string_view value = piece.substr(i);
        valueBytes_ += value.size();
        if (!value.empty()) valueSeen_ = true;
        commas_ += static_cast<std::uint64_t>(std::count(value.begin(), value.end(), ','));
    }

    // Whether the line holds anything: libical passes over blank lines.
    bool empty() const { return length_ == 0; }
    std::uint64_t length() const { return length_; }

    std::uint64_t bytes() const {
        const std::string_view name = this->name();
        const bool recurrence =
            recurValue_ || equalsIgnoringAsciiCase(name, "RRULE") || equalsIgnoringAsciiCase(name, "EXRULE");
        const bool broken = !inValue_ || name.empty() || !valueSeen_;
        std::uint64_t bytes = (textValued(name) && !recurValue_ ? kTextLineBytes : kTypedLineBytes) +
                              (broken ? kBrokenLineBytes : 0) + kHeadByteFactor * headBytes_ +
                              valueBytes_ * 5 / 4 + 8;
        const std::uint64_t values = copiedPerValue(name) ? std::min(commas_ + 1, kMostValues) : 1;
        // Each further value copies the property with all its parameters: a
        // line of p parameters and v values makes v * p of them.
        const std::uint64_t parameters = parameters_ * kParameterBytes + brokenParameters_ * kBrokenLineBytes;
        const std::uint64_t perValue = kValueCopyBytes + parameters + (recurrence ? kRecurrenceBytes : 0);
        bytes += parameters + (recurrence ? kRecurrenceBytes : 0);
        if (values > 1) bytes += (values - 1) * perValue;
        return bytes;
    }

private:
    // The name as far as it is kept: longer names are none of those told
    // apart, and count as names libical does not know.
    std::string_view name() const {
        return nameLength_ <= name_.size() ? std::string_view(name_.data(), nameLength_) : std::string_view("?");
    }

    std::array<char, 16> name_{};
    std::size_t nameLength_ = 0;
    bool nameDone_ = false, quoted_ = false, inValue_ = false, valueSeen_ = false;
    bool hasEquals_ = false, recurValue_ = false;  // of the parameter being read; VALUE=RECUR
    std::uint64_t length_ = 0, headBytes_ = 0, valueBytes_ = 0, parameters_ = 0, brokenParameters_ = 0, commas_ = 0;
};

std::atomic<std::uint64_t> gBytesHanded{0};
std::atomic<std::uint64_t> gBytesScanned{0};

// Hands libical the text a piece at a time, as its parser asks: up to
// `size` - 1 bytes, never past the end of a line. libical's own generator
// for strings looks for the end of the line again for every piece, which
// made a line quadratic in its length (a 4 MiB DESCRIPTION took seconds);
// this one finds each end once.
struct IcsLines {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t lineEnd = 0;  // one past the next '\n' at or after `pos`, or the text's end
    std::uint64_t scanned = 0;

    static char* next(char* out, std::size_t size, void* data) {
        auto& self = *static_cast<IcsLines*>(data);
        if (self.pos >= self.text.size() || size < 2) return nullptr;
        if (self.lineEnd <= self.pos) {
            const std::size_t newline = self.text.find('\n', self.pos);
            self.lineEnd = newline == std::string_view::npos ? self.text.size() : newline + 1;
            self.scanned += self.lineEnd - self.pos;
        }
        const std::size_t n = std::min(self.lineEnd - self.pos, size - 1);
        std::memcpy(out, self.text.data() + self.pos, n);
        out[n] = '\0';
        self.pos += n;
        return out;
    }
};

}  // namespace

std::uint64_t icsParsePeakBytes(std::string_view text) {
    std::uint64_t total = kFixedBytes, longest = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // One content line: a physical line and those folded onto it (that
        // begin with a space or a tab), as libical unfolds them.
        LineCost line;
        bool first = true;
        do {
            const std::size_t newline = text.find('\n', at);
            const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
            std::string_view piece = text.substr(at, next - at);
            while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
            if (!first) piece.remove_prefix(1);  // the fold's blank
            line.add(piece);
            first = false;
            at = next;
        } while (at < text.size() && (text[at] == ' ' || text[at] == '\t'));
        if (line.empty()) continue;
        total += line.bytes();
        longest = std::max(longest, line.length());
        if (total > kMaxIcsParseBytes) return total;
    }
    return total + kLongestLineFactor * longest;
}

bool addressSpaceAvailable(std::uint64_t bytes) {
    if (bytes == 0) return true;
    // Private and writable, so that a system that commits memory strictly
    // counts it too; never touched, so it takes no page.
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    ::munmap(room, bytes);
    return true;
}

IcsReading icsReadingSoFar() { return {gBytesHanded.load(), gBytesScanned.load()}; }

ParsedIcsText parseIcsText(std::string_view text) {
    ParsedIcsText out;
    // libical reads lines as C strings: a NUL byte would end the line there,
    // and drop what follows. It is replaced, like other bytes that are not
    // text.
    std::string withoutNul;
    if (text.find('\0') != std::string_view::npos) {
        withoutNul.reserve(text.size() + 16);
        for (const char c : text) {
            if (c == '\0')
                withoutNul += "\xEF\xBF\xBD";  // U+FFFD
            else
                withoutNul += c;
        }
        text = withoutNul;
    }
    const std::uint64_t peak = icsParsePeakBytes(text);
    if (peak > kMaxIcsParseBytes) {
        out.tooCostly = true;
        return out;
    }
    if (!addressSpaceAvailable(peak)) throw std::bad_alloc();
    icalparser* parser = icalparser_new();
    if (!parser) throw std::bad_alloc();
    IcsLines lines{text};
    icalparser_set_gen_data(parser, &lines);
    // As libical's own reading of a string: malformed data is never fatal.
    const icalerrorstate was = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    out.root.reset(icalparser_parse(parser, &IcsLines::next));
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, was);
    icalparser_free(parser);
    gBytesHanded.fetch_add(lines.pos, std::memory_order_relaxed);
    gBytesScanned.fetch_add(lines.scanned, std::memory_order_relaxed);
    return out;
}

}  // namespace nh::sim
