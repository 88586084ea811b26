#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nh {

// The reading rules for request arguments. Each yields no value when the
// member is missing or of another JSON type; none ever fails.

// A JSON string, the empty one included.
std::optional<std::string> readText(const json::object& request, std::string_view key);

// A JSON number with a whole value inside the signed 64-bit range: 64, 64.0
// and 6.4e1 all read as 64; 32.5, "32" and true do not.
std::optional<std::int64_t> readInteger(const json::object& request, std::string_view key);

// JSON true or false.
std::optional<bool> readBoolean(const json::object& request, std::string_view key);

// A JSON array of strings only; an array with any other element is no list.
std::optional<std::vector<std::string>> readTexts(const json::object& request, std::string_view key);

}  // namespace nh
