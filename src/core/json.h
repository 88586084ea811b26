#pragma once

#include <boost/json.hpp>

namespace nh {

namespace json = boost::json;

}  // namespace nh
