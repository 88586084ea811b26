#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nh::calendar {

// The e-mail address of a participant's URL: what follows "mailto:" (the
// scheme in any case), percent-decoded, its case kept and nothing cut off.
// None when there is no URL, its scheme is another, or the decoding fails (a
// "%" without two hexadecimal digits, or bytes that are not UTF-8).
std::optional<std::string> email(std::optional<std::string_view> url);

// The same address without a copy where nothing needs decoding: a view into
// `url`, or into `scratch` when it was decoded there.
std::optional<std::string_view> emailView(std::optional<std::string_view> url, std::string& scratch);

// The length of what follows "mailto:" in `url`, read as the address without
// decoding or checking it (decoding only shortens it); none when the URL is
// no mailto URL. For sizing replies at a fraction of the cost of emailView.
std::optional<std::size_t> undecodedEmailLength(std::optional<std::string_view> url);

}  // namespace nh::calendar
