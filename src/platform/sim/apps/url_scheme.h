#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nh::sim {

// How the simulated system parses URL text, after the system version.
enum class UrlParsing {
    // Before macOS 14: the text must be an RFC 3986 URI as it stands.
    strict,
    // From macOS 14 on: characters that a URI may not hold where they stand
    // (spaces, "|", "{", "}", non-ASCII text, a "%" not followed by two hex
    // digits, a second "#", ...) are percent-encoded first, component by
    // component, and the result must then be an RFC 3986 URI. A scheme or a
    // port is never encoded; nor is a host, whose ASCII characters must
    // already be valid (non-ASCII text in it stands for an international
    // domain name, which the system converts).
    encodingInvalidCharacters,
};

// The scheme of `text` parsed as a URL (liburiparser), as written, its case
// kept; none when the text does not parse or has no scheme.
std::optional<std::string> urlScheme(std::string_view text, UrlParsing parsing);

}  // namespace nh::sim
