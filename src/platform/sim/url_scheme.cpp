#include "platform/sim/url_scheme.h"

#include <uriparser/Uri.h>

namespace nh::sim {

std::optional<std::string> urlScheme(std::string_view url) {
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, url.data(), url.data() + url.size(), &errorPos) != URI_SUCCESS)
        return std::nullopt;
    std::optional<std::string> scheme;
    if (uri.scheme.first && uri.scheme.afterLast > uri.scheme.first) {
        scheme.emplace(uri.scheme.first, uri.scheme.afterLast);
        for (char& c : *scheme) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    uriFreeUriMembersA(&uri);
    return scheme;
}

}  // namespace nh::sim
