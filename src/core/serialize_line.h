#pragma once

#include "core/message.h"

#include <optional>
#include <string>

namespace nh {

// The message as one compact JSON line ending in exactly one LF, or none when
// the text is not well-formed UTF-8 (a text from the platform with ill-formed
// bytes). Non-ASCII characters stay raw UTF-8; line feeds inside texts are
// escaped, so a message never spans two lines.
std::optional<std::string> serializeLine(const json::object& message);

}  // namespace nh
