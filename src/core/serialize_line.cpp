#include "core/serialize_line.h"

#include "base/utf8.h"

#include <cstring>

namespace nh {

void LineBuffer::grow(std::size_t used) {
    const std::size_t capacity = capacity_ ? capacity_ * 2 : 4096;
    std::unique_ptr<char[]> data(new char[capacity]);  // left uninitialised: it is written before it is read
    if (used) std::memcpy(data.get(), data_.get(), used);
    data_ = std::move(data);
    capacity_ = capacity;
}

std::optional<std::string_view> LineBuffer::serialize(const json::object& message) {
    if (capacity_ > kKeptCapacity) {
        data_.reset();
        capacity_ = 0;
    }
    json::serializer writer;
    writer.reset(&message);
    std::size_t used = 0;
    for (;;) {
        // One byte is always left for the LF.
        if (capacity_ - used < 2) grow(used);
        used += writer.read(data_.get() + used, capacity_ - used - 1).size();
        if (writer.done()) break;
    }
    const std::string_view text(data_.get(), used);
    if (!isValidUtf8(text)) return std::nullopt;
    data_[used] = '\n';
    return std::string_view(data_.get(), used + 1);
}

std::optional<std::string> serializeLine(const json::object& message) {
    LineBuffer buffer;
    auto line = buffer.serialize(message);
    if (!line) return std::nullopt;
    return std::string(*line);
}

}  // namespace nh
