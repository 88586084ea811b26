#pragma once

#include <string_view>

namespace nh {

// True when `text` parses as an RFC 3986 URI whose scheme, as written, is
// exactly "https" ("HTTPS://..." is not).
bool isHttpsUrl(std::string_view text);

}  // namespace nh
