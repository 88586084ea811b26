#include "calendar/email.h"

#include "base/uri.h"
#include "base/utf8.h"

namespace nh::calendar {

std::optional<std::string_view> emailView(std::optional<std::string_view> url, std::string& scratch) {
    const auto rest = url ? mailtoAddressText(*url) : std::nullopt;
    if (!rest) return std::nullopt;
    if (rest->find('%') == std::string_view::npos) {
        if (!isValidUtf8(*rest)) return std::nullopt;
        return rest;
    }
    scratch.clear();
    if (!appendPercentDecoded(scratch, *rest) || !isValidUtf8(scratch)) return std::nullopt;
    return std::string_view(scratch);
}

std::optional<std::size_t> undecodedEmailLength(std::optional<std::string_view> url) {
    const auto rest = url ? mailtoAddressText(*url) : std::nullopt;
    if (!rest) return std::nullopt;
    return rest->size();
}

std::optional<std::string> email(std::optional<std::string_view> url) {
    std::string scratch;
    auto address = emailView(url, scratch);
    if (!address) return std::nullopt;
    return std::string(*address);
}

}  // namespace nh::calendar
