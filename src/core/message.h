#pragma once

#include <boost/json.hpp>

#include <functional>
#include <string_view>

namespace nh {

namespace json = boost::json;

// Writes one outgoing message (reply or push) to the host. Main thread only.
using Sender = std::function<void(const json::object&)>;

// Writes one outgoing message already written as a line: compact JSON text,
// well-formed UTF-8, ending in its only LF. Main thread only.
using LineSender = std::function<void(std::string_view line)>;

}  // namespace nh
