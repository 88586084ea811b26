#include "core/args.h"

#include "base/json_number.h"

namespace nh {

std::optional<std::string> readText(const json::object& request, std::string_view key) {
    const json::value* v = request.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->get_string());
}

std::optional<std::int64_t> readInteger(const json::object& request, std::string_view key) {
    const json::value* v = request.if_contains(key);
    if (!v) return std::nullopt;
    return wholeNumber(*v);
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
