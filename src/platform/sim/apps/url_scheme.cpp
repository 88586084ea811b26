#include "platform/sim/apps/url_scheme.h"

#include "base/uri.h"

#include <uriparser/Uri.h>

#include <algorithm>

namespace nh::sim {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// The length of the scheme that `text` starts with, its ":" not counted;
// none when it starts with none.
std::optional<std::size_t> schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

// `text` (which starts with a scheme) with every "/" of its path but a first
// one made an "x": what liburiparser accepts the same, for it checks a path
// character by character (a "/" and an "x" may both stand anywhere in a path
// after its first character, and neither is a hex digit, so no
// percent-encoded octet becomes valid or broken), but parsed into at most two
// segments instead of one per "/": liburiparser allocates a node for each,
// about 25 times the bytes of a "/a" segment.
std::string withPathFolded(std::string_view text, std::size_t schemeEnd) {
    std::string out(text);
    std::size_t at = schemeEnd + 1;
    if (text.substr(at).starts_with("//")) at = std::min(text.find_first_of("/?#", at + 2), text.size());
    const std::size_t pathEnd = std::min(text.find_first_of("?#", at), text.size());
    for (std::size_t i = at + 1; i < pathEnd; ++i) {
        if (out[i] == '/') out[i] = 'x';
    }
    return out;
}

// The scheme of an RFC 3986 URI, as written; none when `text` is no URI or
// has no scheme. What parsing costs is a small multiple of the text's length.
std::optional<std::string> strictScheme(std::string_view original) {
    // A text that does not start with a scheme has none, whether it parses
    // (as a relative reference) or not.
    const auto schemeEnd = schemeLength(original);
    if (!schemeEnd) return std::nullopt;
    const std::string text = withPathFolded(original, *schemeEnd);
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

// The components that are percent-encoded, and what each may hold besides
// unreserved characters, sub-delimiters and percent-encoded octets.
enum class Part { userinfo, path, query, fragment };

bool allowedIn(char c, Part part) {
    if (isUnreserved(c) || isSubDelim(c) || c == ':') return true;
    if (part == Part::userinfo) return false;
    if (c == '@' || c == '/') return true;
    return c == '?' && part != Part::path;
}

void appendEncoded(std::string& out, std::string_view text, Part part) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isPercentEscape(text, i) || allowedIn(text[i], part)) {
            out += text[i];
        } else {
            appendPercentEscape(out, text[i]);
        }
    }
}

// A registered name as a host; bytes beyond ASCII are percent-encoded, as
// they stand for an international name that the system would convert. False
// when an ASCII character may not stand in a host.
bool appendHost(std::string& out, std::string_view host) {
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            appendPercentEscape(out, c);
        } else if (isUnreserved(c) || isSubDelim(c) || isPercentEscape(host, i)) {
            out += c;
        } else {
            return false;
        }
    }
    return true;
}

// The authority, with its user information encoded; false when the host or
// the port cannot be made valid.
bool appendAuthority(std::string& out, std::string_view authority) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        appendEncoded(out, authority.substr(0, at), Part::userinfo);
        out += '@';
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
        // An IP literal is taken as it stands, and must be valid.
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        out += authority.substr(0, close + 1);
        authority.remove_prefix(close + 1);
        if (!authority.empty() && !authority.starts_with(':')) return false;
        port = authority;
    } else {
        const auto colon = authority.find(':');
        if (!appendHost(out, authority.substr(0, colon))) return false;
        if (colon != std::string_view::npos) port = authority.substr(colon);
    }
    if (!port.empty()) {
        for (char c : port.substr(1)) {
            if (!isDigit(c)) return false;
        }
        out += port;
    }
    return true;
}

// `text` with the characters that may not stand where they are
// percent-encoded, component by component, or none when the text cannot be
// made a URI that has a scheme.
std::optional<std::string> encodeInvalidCharacters(std::string_view text) {
    // The scheme ends at the first ":", unless a character that cannot be in
    // a scheme and marks another component comes before it.
    const auto colon = text.find_first_of(":/?#[]@");
    if (colon == std::string_view::npos || colon == 0 || text[colon] != ':') return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    if (!isAlpha(scheme[0])) return std::nullopt;
    for (char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    std::string out(scheme);
    out += ':';
    std::string_view rest = text.substr(colon + 1);

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto end = std::min(rest.find_first_of("/?#"), rest.size());
        out += "//";
        if (!appendAuthority(out, rest.substr(0, end))) return std::nullopt;
        rest.remove_prefix(end);
    }
    const auto fragmentStart = std::min(rest.find('#'), rest.size());
    const std::string_view fragment = rest.substr(fragmentStart);
    rest = rest.substr(0, fragmentStart);
    const auto queryStart = std::min(rest.find('?'), rest.size());
    appendEncoded(out, rest.substr(0, queryStart), Part::path);
    if (queryStart < rest.size()) {
        out += '?';
        appendEncoded(out, rest.substr(queryStart + 1), Part::query);
    }
    if (!fragment.empty()) {
        out += '#';
        appendEncoded(out, fragment.substr(1), Part::fragment);
    }
    return out;
}

}  // namespace

std::optional<std::string> urlScheme(std::string_view text, UrlParsing parsing) {
    if (auto scheme = strictScheme(text); scheme || parsing == UrlParsing::strict) return scheme;
    const auto encoded = encodeInvalidCharacters(text);
    return encoded ? strictScheme(*encoded) : std::nullopt;
}

}  // namespace nh::sim
