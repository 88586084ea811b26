#pragma once

#include <string>
#include <string_view>

namespace nh {

// Standard base64 (RFC 4648 alphabet, with padding), one line.
std::string base64(std::string_view bytes);

}  // namespace nh
