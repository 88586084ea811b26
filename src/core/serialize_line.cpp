#include "core/serialize_line.h"

#include "core/utf8.h"

namespace nh {

std::optional<std::string> serializeLine(const json::object& message) {
    std::string line = json::serialize(message);
    if (!isValidUtf8(line)) return std::nullopt;
    line.push_back('\n');
    return line;
}

}  // namespace nh
