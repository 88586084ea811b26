#include "base/uri.h"

#include "base/ascii.h"
#include "base/hex.h"

namespace nh {

bool isPercentEscape(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] == '%' && at + 2 < text.size() && isHexDigit(text[at + 1]) &&
           isHexDigit(text[at + 2]);
}

void appendPercentEscape(std::string& out, char byte) {
    const auto value = static_cast<unsigned char>(byte);
    out += '%';
    out += upperHexDigit(value >> 4);
    out += upperHexDigit(value);
}

bool appendPercentDecoded(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (!isPercentEscape(text, i)) return false;
        out.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
        i += 2;
    }
    return true;
}

std::optional<std::string_view> mailtoAddressText(std::string_view url) {
    constexpr std::string_view kScheme = "mailto:";
    if (!startsWithIgnoringAsciiCase(url, kScheme)) return std::nullopt;
    return url.substr(kScheme.size());
}

}  // namespace nh
