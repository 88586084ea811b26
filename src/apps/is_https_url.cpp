#include "apps/is_https_url.h"

#include <uriparser/Uri.h>

namespace nh {

bool isHttpsUrl(std::string_view text) {
    UriUriA uri;
    const char* errorPos = nullptr;
    const char* first = text.data();
    if (uriParseSingleUriExA(&uri, first, first + text.size(), &errorPos) != URI_SUCCESS) return false;
    const UriTextRangeA& scheme = uri.scheme;
    const bool https =
        scheme.first && std::string_view(scheme.first, static_cast<std::size_t>(scheme.afterLast - scheme.first)) == "https";
    uriFreeUriMembersA(&uri);
    return https;
}

}  // namespace nh
