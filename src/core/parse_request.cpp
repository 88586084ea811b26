#include "core/parse_request.h"

#include <cmath>
#include <cstring>

namespace nh {
namespace {

bool allFinite(const json::value& v) {
    switch (v.kind()) {
    case json::kind::double_:
        return std::isfinite(v.get_double());
    case json::kind::array:
        for (const auto& e : v.get_array())
            if (!allFinite(e)) return false;
        return true;
    case json::kind::object:
        for (const auto& m : v.get_object())
            if (!allFinite(m.value())) return false;
        return true;
    default:
        return true;
    }
}

}  // namespace

std::optional<json::object> parseRequest(std::string_view line) {
    if (line.empty() || std::memchr(line.data(), '\0', line.size()) != nullptr) return std::nullopt;
    json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    json::error_code ec;
    json::value value = json::parse(line, ec, json::storage_ptr(), options);
    if (ec || !value.is_object() || !allFinite(value)) return std::nullopt;
    return std::move(value.get_object());
}

}  // namespace nh
