#include "calendar/email.h"

#include "core/utf8.h"

namespace nh::calendar {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithMailto(std::string_view url) {
    constexpr std::string_view kScheme = "mailto:";
    if (url.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return true;
}

// Percent-decodes the address of `url` into `address` (empty on entry);
// false when there is none.
bool decodeAddress(std::optional<std::string_view> url, std::string& address) {
    if (!url || !startsWithMailto(*url)) return false;
    const std::string_view rest = url->substr(7);
    address.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            address.push_back(rest[i]);
            continue;
        }
        const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(rest[i + 2]) : -1;
        if (lo < 0) return false;
        address.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return isValidUtf8(address);
}

}  // namespace

std::optional<std::string_view> emailView(std::optional<std::string_view> url, std::string& scratch) {
    if (!url || !startsWithMailto(*url)) return std::nullopt;
    const std::string_view rest = url->substr(7);
    if (rest.find('%') == std::string_view::npos) {
        if (!isValidUtf8(rest)) return std::nullopt;
        return rest;
    }
    scratch.clear();
    if (!decodeAddress(url, scratch)) return std::nullopt;
    return std::string_view(scratch);
}

std::optional<std::size_t> undecodedEmailLength(std::optional<std::string_view> url) {
    if (!url || !startsWithMailto(*url)) return std::nullopt;
    return url->size() - 7;
}

std::optional<std::string> email(std::optional<std::string_view> url) {
    std::string scratch;
    auto address = emailView(url, scratch);
    if (!address) return std::nullopt;
    return std::string(*address);
}

}  // namespace nh::calendar
