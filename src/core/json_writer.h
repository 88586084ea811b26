#pragma once

#include "core/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nh {

// Writes compact JSON text straight into a string: every message the output
// writes, and the results too large to build as a tree of values first. Texts are escaped by Boost.JSON's
// serializer, exactly as the tree's serialisation does; the writer adds only
// the brackets, colons and commas.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next member of the current object: one of the system's
    // own names, plain ASCII that needs no escaping, written as it is.
    void key(std::string_view name);

    void string(std::string_view text);
    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    // Any value, as the tree's serialisation writes it.
    void value(const json::value& value);
    // A number given as its JSON text, written as it is.
    void numberText(std::string_view text);
    // Any value given as its JSON text (one written beforehand by another
    // writer, on another thread), written as it is.
    void valueText(std::string_view text);

    // The bytes written so far.
    std::size_t size() const { return out_.size(); }
    // Marks what is written as no value to send: the writer's owner drops it
    // (Output::replyWith sends nothing). For a result that has passed a
    // bound part-way through.
    void abandon() { abandoned_ = true; }
    bool abandoned() const { return abandoned_; }
    // Forgets the containers left open and the abandonment, for a writer
    // kept from message to message whose last message was dropped part-way.
    void restart() {
        empty_.clear();
        afterKey_ = false;
        abandoned_ = false;
    }

    // A string, or null when there is none.
    template <class OptionalText>
    void stringOrNull(const OptionalText& text) {
        if (text)
            string(*text);
        else
            null();
    }

private:
    // The comma before a value or key that is not the first of its container.
    void separate();
    void drain(json::serializer& serializer);

    std::string& out_;
    // One per open container, innermost last: true while nothing is written in it.
    std::vector<char> empty_;
    bool afterKey_ = false;
    bool abandoned_ = false;
    json::serializer serializer_;
};

}  // namespace nh
