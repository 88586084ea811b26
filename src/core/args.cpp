#include "core/args.h"

#include <cmath>

namespace nh {

std::optional<std::string> readText(const json::object& request, std::string_view key) {
    const json::value* v = request.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->get_string());
}

std::optional<std::int64_t> readInteger(const json::object& request, std::string_view key) {
    const json::value* v = request.if_contains(key);
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case json::kind::int64:
        return v->get_int64();
    case json::kind::uint64:
        if (v->get_uint64() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(v->get_uint64());
    case json::kind::double_: {
        const double d = v->get_double();
        // -2^63 is exactly representable; 2^63 is the first value past the range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> readBoolean(const json::object& request, std::string_view key) {
    const json::value* v = request.if_contains(key);
    if (!v || !v->is_bool()) return std::nullopt;
    return v->get_bool();
}

std::optional<std::vector<std::string>> readTexts(const json::object& request, std::string_view key) {
    const json::value* v = request.if_contains(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(v->get_array().size());
    for (const auto& e : v->get_array()) {
        if (!e.is_string()) return std::nullopt;
        texts.emplace_back(e.get_string());
    }
    return texts;
}

}  // namespace nh
