#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nh::calendar {

// The e-mail address of a participant's URL: what follows "mailto:" (the
// scheme in any case), percent-decoded, its case kept and nothing cut off.
// None when there is no URL, its scheme is another, or the decoding fails (a
// "%" without two hexadecimal digits, or bytes that are not UTF-8).
std::optional<std::string> email(std::optional<std::string_view> url);

}  // namespace nh::calendar
