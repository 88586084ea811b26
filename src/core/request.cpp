#include "core/request.h"

#include <boost/json/basic_parser_impl.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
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

// Follows the members of the top-level object and keeps the text of the
// number that the last "id" member holds. Keys arrive unescaped, so
// "\u0069d" is "id" here as it is in the parsed object.
class IdNumberHandler {
public:
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    std::string text;

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_array_begin(json::error_code&) { return begin(); }
    bool on_array_end(std::size_t, json::error_code&) { return end(); }
    bool on_object_begin(json::error_code&) { return begin(); }
    bool on_object_end(std::size_t, json::error_code&) { return end(); }
    bool on_string_part(json::string_view, std::size_t, json::error_code&) { return other(); }
    bool on_string(json::string_view, std::size_t, json::error_code&) { return other(); }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ == 1) key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ != 1) return true;
        key_.append(s.data(), s.size());
        idNext_ = key_ == "id";
        key_.clear();
        if (idNext_) number_.clear();
        return true;
    }
    bool on_number_part(json::string_view s, json::error_code&) {
        if (idNext_ && depth_ == 1) number_.append(s.data(), s.size());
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
    // A value of the top-level object's member is starting or done.
    bool valueAtTop() {
        const bool id = idNext_ && depth_ == 1;
        if (depth_ == 1) idNext_ = false;
        return id;
    }
    bool begin() {
        if (valueAtTop()) text.clear();
        ++depth_;
        return true;
    }
    bool end() {
        --depth_;
        return true;
    }
    bool other() {
        if (valueAtTop()) text.clear();
        return true;
    }
    bool number(json::string_view s) {
        if (!valueAtTop()) return true;
        number_.append(s.data(), s.size());
        text = std::move(number_);
        number_.clear();
        return true;
    }

    std::size_t depth_ = 0;
    bool idNext_ = false;  // the next value at depth 1 is an "id" member's
    std::string key_;
    std::string number_;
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

constexpr std::size_t kBlockBytes = 64 << 10;
// Larger allocations get a block of their own.
constexpr std::size_t kLargeBytes = kBlockBytes / 4;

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
    // Blocks come from malloc, aligned for any fundamental type; the header
    // is rounded up to keep that alignment for what follows it.
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    constexpr std::size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
    const bool large = n > kLargeBytes;
    const std::size_t size = kHeader + (large ? n + align : kBlockBytes);
    void* raw = std::malloc(size);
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
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
    free_ = nullptr;
    left_ = 0;
    bytes_ = 0;
}

std::optional<json::object> parseRequest(std::string_view line, BatchMemory& memory) {
    if (line.empty() || std::memchr(line.data(), '\0', line.size()) != nullptr) return std::nullopt;
    std::ptrdiff_t budget = static_cast<std::ptrdiff_t>(kMaxRequestMemory);
    WorkingMemory working(budget);
    memory.setBudget(&budget);
    std::optional<json::object> request;
    // Boost.JSON reports a failed allocation only by throwing std::bad_alloc;
    // past the budget, the line is no request. Nothing else here throws.
    try {
        unsigned char stack[4096];  // the working memory of the usual line
        json::parser parser(json::storage_ptr(&working), lineOptions(), stack, sizeof stack);
        parser.reset(json::storage_ptr(&memory));
        json::error_code ec;
        parser.write(line.data(), line.size(), ec);
        if (!ec) {
            json::value value = parser.release();
            if (value.is_object() && allFinite(value)) request.emplace(std::move(value.get_object()));
        }
    } catch (const std::bad_alloc&) {
        request.reset();
    }
    memory.setBudget(nullptr);
    return request;
}

std::optional<json::object> parseRequest(std::string_view line) {
    BatchMemory memory;
    auto request = parseRequest(line, memory);
    if (!request) return std::nullopt;
    return json::object(*request, json::storage_ptr());
}

std::optional<Request> readRequest(std::string_view line) {
    auto message = parseRequest(line);
    if (!message) return std::nullopt;
    Request request{std::move(*message), {}};
    // Only a double can stand for another number than the one written; the
    // line is read a second time for it, which the usual ids never need.
    if (const json::value* id = request.message.if_contains("id"); id && id->is_double())
        request.idText = idNumberText(line);
    return request;
}

std::optional<Request> readRequest(std::string_view line, BatchMemory& memory) {
    auto message = parseRequest(line, memory);
    if (!message) return std::nullopt;
    Request request{std::move(*message), {}};
    if (const json::value* id = request.message.if_contains("id"); id && id->is_double())
        request.idText = idNumberText(line);
    return request;
}

std::string idNumberText(std::string_view line) {
    json::basic_parser<IdNumberHandler> parser(lineOptions());
    json::error_code ec;
    parser.write_some(false, line.data(), line.size(), ec);
    if (ec) return {};
    return std::move(parser.handler().text);
}

}  // namespace nh
