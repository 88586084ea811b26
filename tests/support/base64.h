#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nh::test {

// The bytes of standard base64 text (padding optional), or none when it holds
// a character outside the alphabet.
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace nh::test
