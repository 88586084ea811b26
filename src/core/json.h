#pragma once

#include <boost/json.hpp>

#include <optional>
#include <string>

namespace nh {

namespace json = boost::json;

// The text as a JSON string, or null when there is none: a member of a
// record that is always present and null when unknown (JsonWriter's
// stringOrNull writes the same straight into a line).
inline json::value textOrNull(const std::optional<std::string>& text) {
    return text ? json::value(*text) : json::value(nullptr);
}

}  // namespace nh
