#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nh::sim {

// The scheme of an RFC 3986 URI (liburiparser), in lower case, as schemes
// compare without regard to case; none when `url` does not parse or has no
// scheme.
std::optional<std::string> urlScheme(std::string_view url);

}  // namespace nh::sim
