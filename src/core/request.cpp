#include "core/request.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace nh {
namespace {

bool allFinite(const json::value& v) {
    switch (v.kind()) {
    case json::kind::double_:
        return std::isfinite(v.get_double());
    case json::kind::array:
        for (const auto& e : v.get_array())
            if (!allFinite(e)) return false;
        return true;
    case json::kind::object:
        for (const auto& m : v.get_object())
            if (!allFinite(m.value())) return false;
        return true;
    default:
        return true;
    }
}

json::parse_options lineOptions() {
    json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    return options;
}

// Follows the members of the top-level object and finds the text of the
// number that the last "id" member holds, in the parsed buffer itself:
// nothing is allocated, so what a line costs to read its id is in no
// budget's way. Keys arrive unescaped, so "\u0069d" is "id" here as it is in
// the parsed object; a key is compared part by part, never copied.
class IdNumberHandler {
public:
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    // The number's text in the parsed buffer; empty when the id is no
    // number, or its number was told in parts (never for a whole line given
    // at once).
    std::string_view text;

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_array_begin(json::error_code&) { return begin(); }
    bool on_array_end(std::size_t, json::error_code&) { return end(); }
    bool on_object_begin(json::error_code&) { return begin(); }
    bool on_object_end(std::size_t, json::error_code&) { return end(); }
    bool on_string_part(json::string_view, std::size_t, json::error_code&) { return other(); }
    bool on_string(json::string_view, std::size_t, json::error_code&) { return other(); }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ == 1) keyPart(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ != 1) return true;
        keyPart(s);
        idNext_ = keyMatches_ && keyLength_ == 2;
        keyLength_ = 0;
        keyMatches_ = true;
        if (idNext_) numberInParts_ = false;
        return true;
    }
    bool on_number_part(json::string_view, json::error_code&) {
        if (idNext_ && depth_ == 1) numberInParts_ = true;
        return true;
    }
    bool on_int64(std::int64_t, json::string_view s, json::error_code&) { return number(s); }
    bool on_uint64(std::uint64_t, json::string_view s, json::error_code&) { return number(s); }
    bool on_double(double, json::string_view s, json::error_code&) { return number(s); }
    bool on_bool(bool, json::error_code&) { return other(); }
    bool on_null(json::error_code&) { return other(); }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    // Compares the next part of a key with "id".
    void keyPart(json::string_view s) {
        constexpr std::string_view kId = "id";
        if (keyMatches_)
            keyMatches_ = keyLength_ + s.size() <= kId.size() &&
                          kId.substr(keyLength_, s.size()) == std::string_view(s.data(), s.size());
        keyLength_ += s.size();
    }
    // A value of the top-level object's member is starting or done.
    bool valueAtTop() {
        const bool id = idNext_ && depth_ == 1;
        if (depth_ == 1) idNext_ = false;
        return id;
    }
    bool begin() {
        if (valueAtTop()) text = {};
        ++depth_;
        return true;
    }
    bool end() {
        --depth_;
        return true;
    }
    bool other() {
        if (valueAtTop()) text = {};
        return true;
    }
    bool number(json::string_view s) {
        if (!valueAtTop()) return true;
        text = numberInParts_ ? std::string_view() : std::string_view(s.data(), s.size());
        return true;
    }

    std::size_t depth_ = 0;
    bool idNext_ = false;  // the next value at depth 1 is an "id" member's
    std::size_t keyLength_ = 0;
    bool keyMatches_ = true;  // the key's parts so far begin "id"
    bool numberInParts_ = false;
};

// The parser's working memory (its stack of values not yet in their
// container), from the heap, taken from the line's budget like its values.
class WorkingMemory final : public json::memory_resource {
public:
    explicit WorkingMemory(std::ptrdiff_t& budget) : budget_(budget) {}

private:
    void* do_allocate(std::size_t n, std::size_t align) override {
        budget_ -= static_cast<std::ptrdiff_t>(n);
        if (budget_ < 0) throw std::bad_alloc();
        return ::operator new(n, std::align_val_t(align));
    }
    void do_deallocate(void* p, std::size_t n, std::size_t align) override {
        budget_ += static_cast<std::ptrdiff_t>(n);
        ::operator delete(p, std::align_val_t(align));
    }
    bool do_is_equal(const json::memory_resource& other) const noexcept override { return this == &other; }

    std::ptrdiff_t& budget_;
};

// Small enough that a small batch (every batch in flight takes a block)
// costs little resident memory once blocks are reused.
constexpr std::size_t kBlockBytes = 16 << 10;
// Larger allocations get a block of their own.
constexpr std::size_t kLargeBytes = kBlockBytes / 4;

// Small blocks given back by one batch, kept for the next one's. Handed
// back to malloc instead, they leave the top of the heap free, glibc gives
// those pages back to the system, and the next batch faults them in again:
// most of the helper's system time on a pipelined run. Four blocks (64 KiB)
// are kept at most, since a kept block stays resident, and four were enough
// to keep the faults away in the benchmarks; the reader takes blocks and the
// main thread gives them back, hence the lock, taken once a block and once a
// batch.
class KeptBlocks {
public:
    static constexpr std::size_t kMost = 4;

    void* take() {
        std::lock_guard lock(mutex_);
        return count_ ? blocks_[--count_] : nullptr;
    }
    // Keeps what it has room for; returns how many of `blocks` it kept.
    std::size_t keep(void* const* blocks, std::size_t n) {
        std::lock_guard lock(mutex_);
        const std::size_t kept = std::min(n, kMost - count_);
        std::copy_n(blocks, kept, blocks_ + count_);
        count_ += kept;
        return kept;
    }

private:
    std::mutex mutex_;
    void* blocks_[kMost] = {};
    std::size_t count_ = 0;
};
constinit KeptBlocks keptBlocks;

// Blocks come from malloc, aligned for any fundamental type; their header is
// rounded up to keep that alignment for what follows it.
template <class Header>
constexpr std::size_t headerBytes() {
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    return (sizeof(Header) + kAlign - 1) / kAlign * kAlign;
}

// A character that a JSON number may hold.
bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// The length of the run of number characters at the start of `text`.
std::size_t numberTokenLength(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isNumberCharacter(text[n])) ++n;
    return n;
}

// Whether the JSON number `token` has an exponent and a value that rounds to
// zero: its digits all zeros, or its first digit that is not zero in a place
// below 10^-400, so that it is below 10^-399 (half the least double is
// 2.5e-324). False for a text that is no JSON number.
bool isZeroWithExponent(std::string_view token) {
    std::size_t i = token.starts_with('-') ? 1 : 0;
    const std::size_t intStart = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    const std::size_t intEnd = i;
    if (intEnd == intStart || (token[intStart] == '0' && intEnd - intStart > 1)) return false;
    std::size_t fracStart = i, fracEnd = i;
    if (i < token.size() && token[i] == '.') {
        fracStart = fracEnd = ++i;
        while (fracEnd < token.size() && token[fracEnd] >= '0' && token[fracEnd] <= '9') ++fracEnd;
        if (fracEnd == fracStart) return false;
        i = fracEnd;
    }
    if (i == token.size() || (token[i] != 'e' && token[i] != 'E')) return false;
    ++i;
    const bool negativeExponent = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    if (i == token.size()) return false;
    // The exponent, saturated far past any place a line's digits can shift it.
    constexpr std::int64_t kSaturated = std::int64_t{1} << 48;
    std::int64_t exponent = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        exponent = std::min(kSaturated, exponent * 10 + (token[i] - '0'));
    }
    if (negativeExponent) exponent = -exponent;
    // The power of ten of the first digit that is not zero.
    const auto intDigits = token.substr(intStart, intEnd - intStart);
    const auto fracDigits = token.substr(fracStart, fracEnd - fracStart);
    std::int64_t place;
    if (auto first = intDigits.find_first_not_of('0'); first != std::string_view::npos)
        place = static_cast<std::int64_t>(intDigits.size() - first) - 1;
    else if (auto first = fracDigits.find_first_not_of('0'); first != std::string_view::npos)
        place = -static_cast<std::int64_t>(first) - 1;
    else
        return true;  // zero
    return place + exponent < -400;
}

// `line` with every number that isZeroWithExponent replaced, at the same
// length, by "0.0" or "-0.0" and spaces, or none when it has none.
// Boost.JSON reads such a number as infinity times zero (0e1000), or
// refuses it when its exponent leaves the 32-bit range (1e-2147483648),
// though its value is zero. Numbers that are not zero are left to it: with
// fewer than 2^31 digits in the line, Boost.JSON refuses an exponent only
// where the value is infinite anyway. Texts inside strings are not numbers.
std::optional<std::string> zeroedNumbers(std::string_view line) {
    std::optional<std::string> zeroed;
    bool inString = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            ++i;
        } else if (c == '"') {
            inString = true;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t length = numberTokenLength(line.substr(i));
            if (isZeroWithExponent(line.substr(i, length))) {
                if (!zeroed) zeroed.emplace(line);
                const std::string_view zero = c == '-' ? "-0.0" : "0.0";
                std::fill_n(zeroed->begin() + static_cast<std::ptrdiff_t>(i), length, ' ');
                zeroed->replace(i, zero.size(), zero);
            }
            i += length;
        } else {
            ++i;
        }
    }
    return zeroed;
}

// One parse of `text` into `memory`, within the line's budget: the value,
// or the parser's error. Boost.JSON reports a failed allocation only by
// throwing std::bad_alloc, which the caller turns into "no request".
json::value parseBudgeted(std::string_view text, BatchMemory& memory, std::ptrdiff_t& budget, json::error_code& ec) {
    WorkingMemory working(budget);
    unsigned char stack[4096];  // the working memory of the usual line
    json::parser parser(json::storage_ptr(&working), lineOptions(), stack, sizeof stack);
    parser.reset(json::storage_ptr(&memory));
    parser.write(text.data(), text.size(), ec);
    if (ec) return nullptr;
    return parser.release();
}

// Whether `budget` holds `n` bytes more; takes them from it when it does.
bool takeFromBudget(std::ptrdiff_t& budget, std::size_t n) {
    if (n > static_cast<std::size_t>(std::max<std::ptrdiff_t>(budget, 0))) return false;
    budget -= static_cast<std::ptrdiff_t>(n);
    return true;
}

// The id number's text (see IdNumberHandler) in `text`.
std::string_view idNumber(std::string_view text) {
    json::basic_parser<IdNumberHandler> parser(lineOptions());
    json::error_code ec;
    parser.write_some(false, text.data(), text.size(), ec);
    if (ec) return {};
    return parser.handler().text;
}

// The request on `line` (see readRequest), made in `memory`, all of it taken
// from one budget of kMaxRequestMemory: the values, the parser's working
// memory, the copy of the line with numbers zeroed, and the id's text. When
// `wantIdText` is false the id's text is not looked for.
std::optional<Request> readWithin(std::string_view line, BatchMemory& memory, bool wantIdText) {
    if (line.empty() || std::memchr(line.data(), '\0', line.size()) != nullptr) return std::nullopt;
    std::ptrdiff_t budget = static_cast<std::ptrdiff_t>(kMaxRequestMemory);
    memory.setBudget(&budget);
    std::optional<Request> request;
    // Nothing else here throws: past the budget, the line is no request.
    try {
        json::error_code ec;
        json::value value = parseBudgeted(line, memory, budget, ec);
        bool finite = !ec && allFinite(value);
        std::optional<std::string> zeroed;
        if (ec == json::error::exponent_overflow || (!ec && !finite)) {
            // The copy is as long as the line, and the values parsed from it
            // come on top of those above: both from the same budget.
            if (!takeFromBudget(budget, line.size())) throw std::bad_alloc();
            zeroed = zeroedNumbers(line);
            if (zeroed) {
                value = parseBudgeted(*zeroed, memory, budget, ec);
                finite = !ec && allFinite(value);
            }
        }
        if (finite && value.is_object()) {
            request.emplace(Request{std::move(value.get_object()), json::string(json::storage_ptr(&memory))});
            // Only a double can stand for another number than the one
            // written; the line is read a second time for it, which the
            // usual ids never need. Zeroing keeps every number in its place:
            // the id's text is the one written there.
            const json::value* id = request->message.if_contains("id");
            if (wantIdText && id && id->is_double()) {
                const std::string_view parsed = zeroed ? std::string_view(*zeroed) : line;
                if (const std::string_view found = idNumber(parsed); !found.empty()) {
                    const auto start = static_cast<std::size_t>(found.data() - parsed.data());
                    request->idText = line.substr(start, numberTokenLength(line.substr(start)));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        request.reset();
    }
    memory.setBudget(nullptr);
    return request;
}

}  // namespace

struct BatchMemory::Block {
    Block* next;
    std::size_t size;  // of the whole block, this header included
};

void* BatchMemory::do_allocate(std::size_t n, std::size_t align) {
    if (budget_) {
        *budget_ -= static_cast<std::ptrdiff_t>(n);
        if (*budget_ < 0) throw std::bad_alloc();
    }
    const auto carve = [&]() -> void* {
        const std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(free_) % align) % align;
        if (!free_ || skip + n > left_) return nullptr;
        void* p = free_ + skip;
        free_ += skip + n;
        left_ -= skip + n;
        return p;
    };
    if (n <= kLargeBytes)
        if (void* p = carve()) return p;
    constexpr std::size_t kHeader = headerBytes<Block>();
    const bool large = n > kLargeBytes;
    const std::size_t size = kHeader + (large ? n + align : kBlockBytes);
    void* raw = large ? nullptr : keptBlocks.take();
    if (!raw) raw = std::malloc(size);
    if (!raw) throw std::bad_alloc();
    bytes_ += size;
    char* data = static_cast<char*>(raw) + kHeader;
    if (large) {
        // Behind the newest small block, so that its free part stays in use.
        Block* block = new (raw) Block{nullptr, size};
        if (blocks_) {
            block->next = blocks_->next;
            blocks_->next = block;
        } else {
            blocks_ = block;
        }
        const std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(data) % align) % align;
        return data + skip;
    }
    blocks_ = new (raw) Block{blocks_, size};
    free_ = data;
    left_ = kBlockBytes;
    return carve();
}

void BatchMemory::release() {
    constexpr std::size_t kSmall = headerBytes<Block>() + kBlockBytes;
    void* small[KeptBlocks::kMost];
    std::size_t smallCount = 0;
    while (blocks_) {
        Block* next = blocks_->next;
        if (blocks_->size == kSmall && smallCount < KeptBlocks::kMost)
            small[smallCount++] = blocks_;
        else
            std::free(blocks_);
        blocks_ = next;
    }
    for (std::size_t i = keptBlocks.keep(small, smallCount); i < smallCount; ++i) std::free(small[i]);
    free_ = nullptr;
    left_ = 0;
    bytes_ = 0;
}

void BatchMemory::seal() {
    sealed_ = 0;
    budget_ = &sealed_;
}

std::optional<json::object> parseRequest(std::string_view line, BatchMemory& memory) {
    auto request = readWithin(line, memory, false);
    if (!request) return std::nullopt;
    return std::move(request->message);
}

std::optional<json::object> parseRequest(std::string_view line) {
    BatchMemory memory;
    auto request = parseRequest(line, memory);
    if (!request) return std::nullopt;
    return json::object(*request, json::storage_ptr());
}

std::optional<Request> readRequest(std::string_view line, BatchMemory& memory) {
    return readWithin(line, memory, true);
}

std::optional<Request> readRequest(std::string_view line) {
    BatchMemory memory;
    auto request = readWithin(line, memory, true);
    if (!request) return std::nullopt;
    return Request{json::object(request->message, json::storage_ptr()),
                   json::string(request->idText, json::storage_ptr())};
}

std::string idNumberText(std::string_view line) { return std::string(idNumber(line)); }

}  // namespace nh
