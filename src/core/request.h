#pragma once

#include "core/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh {

// Deepest nesting of arrays and objects that an incoming line may have. Far
// above anything a host sends, far below what could exhaust a stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The most memory that parsing one line may take: the values it builds and
// the parser's working memory together. A line that needs more is no
// request. JSON values cost many times their text for some shapes (an array
// of one-digit numbers: 16 bytes a value for 2 bytes of text, twice while it
// is parsed), so this, and not the line's length, bounds what a line costs.
inline constexpr std::size_t kMaxRequestMemory = 128u << 20;

// The memory of the requests that the reader hands over together: one
// arena, filled on the reader thread and given back in one step on the
// thread that answered them, so that no request's values are freed one by
// one, nor on another thread than the one that made them. Small allocations
// are carved from blocks of 16 KiB, large ones get a block each. Freeing a
// value does nothing; everything goes at once with release() or the arena.
class BatchMemory final : public json::memory_resource {
public:
    BatchMemory() = default;
    BatchMemory(const BatchMemory&) = delete;
    BatchMemory& operator=(const BatchMemory&) = delete;
    ~BatchMemory() override { release(); }

    // Bytes taken from the system: every block.
    std::size_t bytes() const { return bytes_; }
    // Gives back every block; values made in the arena must be gone.
    void release();

    // While `budget` is set, allocations that would take it below zero
    // throw std::bad_alloc (as a failing allocation does), each allocation
    // is taken from it. For the reading of one line. No effect once sealed.
    void setBudget(std::ptrdiff_t* budget) {
        if (budget_ != &sealed_) budget_ = budget;
    }
    // From now on every allocation throws std::bad_alloc: the memory is
    // handed over, and what was counted of it (bytes()) is what will be given
    // back. A handler that copies a request's value into the value's own
    // memory (Boost.JSON's copies keep the source's memory) runs out of
    // memory, and is answered "no-memory", instead of growing a batch whose
    // size is no longer counted.
    void seal();

private:
    void* do_allocate(std::size_t n, std::size_t align) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const json::memory_resource& other) const noexcept override { return this == &other; }

    struct Block;
    Block* blocks_ = nullptr;  // the newest first
    char* free_ = nullptr;     // the free part of the newest small block
    std::size_t left_ = 0;
    std::size_t bytes_ = 0;
    std::ptrdiff_t* budget_ = nullptr;
    std::ptrdiff_t sealed_ = 0;  // the budget of a sealed arena: none
};

// The request object on one input line (its terminator already removed), or
// none when the line is not exactly one JSON object: malformed, several
// values, a top level that is not an object, a NUL byte, ill-formed UTF-8,
// nesting deeper than kMaxJsonDepth, a number whose value, rounded to a
// double, is not finite (1e400; but 0e1000, 1e-400 and 1e-2147483648 are
// zero, whatever their exponent), or
// more than kMaxRequestMemory to parse (the copy of the line that reading
// such a zero needs included). Its values are made in `memory`,
// which must outlive them; what a line that is no request took of it stays
// taken until the memory is released.
std::optional<json::object> parseRequest(std::string_view line, BatchMemory& memory);
// The same, in memory of the object's own (tests, benchmarks, fuzzing).
std::optional<json::object> parseRequest(std::string_view line);

// A request as the reader hands it to the main thread.
struct Request {
    json::object message;
    // The id's number exactly as the line writes it, when the id is a number
    // that json::value holds only as a double (an integer beyond the 64-bit
    // range, a fraction, an exponent), so that the reply can echo the very
    // same number; empty for every other id. Made in the request's memory,
    // from the same budget as the request's values.
    json::string idText;
};

// The request on one input line (see parseRequest) with its id's text where
// that is needed to echo the id exactly. Everything reading the line takes
// is taken from one budget of kMaxRequestMemory, and what stays (the values
// and the id's text) is in `memory`.
std::optional<Request> readRequest(std::string_view line, BatchMemory& memory);
std::optional<Request> readRequest(std::string_view line);

// Requests read together and their memory, handed to the main thread as one.
struct RequestBatch {
    BatchMemory memory;             // declared first: it outlives the requests
    std::vector<Request> requests;  // in arrival order
    // The bytes of `memory` that the read-ahead counted when the batch was
    // handed over (ReadAhead::take): exactly what is given back.
    std::size_t takenBytes = 0;
};

// The text of the number that is the value of the top-level "id" member of
// `line` (the last one, as for the parsed object, when there are several), as
// written; empty when that value is no number or the line is no JSON object.
std::string idNumberText(std::string_view line);

}  // namespace nh

// Freeing a value made in a BatchMemory does nothing, so Boost.JSON skips
// walking the values of a batch to free them.
template <>
struct boost::json::is_deallocate_trivial<nh::BatchMemory> {
    static constexpr bool value = true;
};
