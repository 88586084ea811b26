#pragma once

#include <boost/json.hpp>

#include <functional>

namespace nh {

namespace json = boost::json;

// Writes one outgoing message (reply or push) to the host. Main thread only.
using Sender = std::function<void(const json::object&)>;

}  // namespace nh
