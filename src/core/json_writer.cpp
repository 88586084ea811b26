#include "core/json_writer.h"

#include <charconv>

namespace nh {

void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_.push_back(',');
        empty_.back() = 0;
    }
}

void JsonWriter::beginObject() {
    separate();
    out_.push_back('{');
    empty_.push_back(1);
}

void JsonWriter::endObject() {
    out_.push_back('}');
    empty_.pop_back();
}

void JsonWriter::beginArray() {
    separate();
    out_.push_back('[');
    empty_.push_back(1);
}

void JsonWriter::endArray() {
    out_.push_back(']');
    empty_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    separate();
    out_.push_back('"');
    out_.append(name);
    out_.append("\":", 2);
    afterKey_ = true;
}

void JsonWriter::drain(json::serializer& serializer) {
    char buffer[512];
    while (!serializer.done()) {
        const auto part = serializer.read(buffer, sizeof buffer);
        out_.append(part.data(), part.size());
    }
}

void JsonWriter::string(std::string_view text) {
    separate();
    serializer_.reset(text);
    drain(serializer_);
}

void JsonWriter::null() {
    separate();
    out_.append("null");
}

void JsonWriter::boolean(bool value) {
    separate();
    out_.append(value ? "true" : "false");
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
}

void JsonWriter::value(const json::value& value) {
    separate();
    serializer_.reset(&value);
    drain(serializer_);
}

void JsonWriter::numberText(std::string_view text) { valueText(text); }

void JsonWriter::valueText(std::string_view text) {
    separate();
    out_.append(text);
}

}  // namespace nh
