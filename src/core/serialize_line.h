#pragma once

#include "core/message.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// Serialises messages into one buffer that is kept from message to message,
// so that sending allocates nothing once the buffer has grown to the size of
// the usual message.
class LineBuffer {
public:
    // The message as one compact JSON line ending in exactly one LF, or none
    // when the text is not well-formed UTF-8 (a text from the platform with
    // ill-formed bytes). Non-ASCII characters stay raw UTF-8; line feeds
    // inside texts are escaped, so a message never spans two lines. The view
    // is valid until the next call.
    std::optional<std::string_view> serialize(const json::object& message);

private:
    // Kept between messages; a larger buffer grown for one big message (an
    // icon, a long event list) is given back after it.
    static constexpr std::size_t kKeptCapacity = 1 << 20;

    void grow(std::size_t used);

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// The same line as a string of its own.
std::optional<std::string> serializeLine(const json::object& message);

}  // namespace nh
