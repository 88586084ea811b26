// The simulated Mac's URL parsing, both generations, on any text: a text
// that parses as it stands keeps its scheme once invalid characters are
// encoded; a scheme found is a valid one, and exactly what precedes the
// text's first colon; and the strict parse, which hands liburiparser a path
// folded into two segments, answers as liburiparser does on the text whole.
#include "platform/sim/apps/url_scheme.h"

#include <uriparser/Uri.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace nh::sim;

namespace {

bool isSchemeText(std::string_view scheme) {
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (scheme.empty() || !alpha(scheme[0])) return false;
    for (char c : scheme) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The scheme liburiparser finds in `text` as it stands, or none.
std::optional<std::string> wholeTextScheme(std::string_view text) {
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS)
        return std::nullopt;
    std::optional<std::string> scheme;
    if (uri.scheme.first && uri.scheme.afterLast > uri.scheme.first)
        scheme.emplace(uri.scheme.first, uri.scheme.afterLast);
    uriFreeUriMembersA(&uri);
    return scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto strict = urlScheme(text, UrlParsing::strict);
    const auto encoding = urlScheme(text, UrlParsing::encodingInvalidCharacters);
    if (strict && encoding != strict) std::abort();
    if (strict != wholeTextScheme(text)) std::abort();
    for (const auto& scheme : {strict, encoding}) {
        if (!scheme) continue;
        if (!isSchemeText(*scheme) || text.substr(0, scheme->size() + 1) != *scheme + ":") std::abort();
    }
    return 0;
}
