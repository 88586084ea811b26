#include "core/request.h"

#include <boost/json/basic_parser_impl.hpp>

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

json::parse_options lineOptions() {
    json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    return options;
}

// Follows the members of the top-level object and keeps the text of the
// number that the last "id" member holds. Keys arrive unescaped, so
// "\u0069d" is "id" here as it is in the parsed object.
class IdNumberHandler {
public:
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    std::string text;

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_array_begin(json::error_code&) { return begin(); }
    bool on_array_end(std::size_t, json::error_code&) { return end(); }
    bool on_object_begin(json::error_code&) { return begin(); }
    bool on_object_end(std::size_t, json::error_code&) { return end(); }
    bool on_string_part(json::string_view, std::size_t, json::error_code&) { return other(); }
    bool on_string(json::string_view, std::size_t, json::error_code&) { return other(); }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ == 1) key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        if (depth_ != 1) return true;
        key_.append(s.data(), s.size());
        idNext_ = key_ == "id";
        key_.clear();
        if (idNext_) number_.clear();
        return true;
    }
    bool on_number_part(json::string_view s, json::error_code&) {
        if (idNext_ && depth_ == 1) number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t, json::string_view s, json::error_code&) { return number(s); }
    bool on_uint64(std::uint64_t, json::string_view s, json::error_code&) { return number(s); }
    bool on_double(double, json::string_view s, json::error_code&) { return number(s); }
    bool on_bool(bool, json::error_code&) { return other(); }
    bool on_null(json::error_code&) { return other(); }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

private:
    // A value of the top-level object's member is starting or done.
    bool valueAtTop() {
        const bool id = idNext_ && depth_ == 1;
        if (depth_ == 1) idNext_ = false;
        return id;
    }
    bool begin() {
        if (valueAtTop()) text.clear();
        ++depth_;
        return true;
    }
    bool end() {
        --depth_;
        return true;
    }
    bool other() {
        if (valueAtTop()) text.clear();
        return true;
    }
    bool number(json::string_view s) {
        if (!valueAtTop()) return true;
        number_.append(s.data(), s.size());
        text = std::move(number_);
        number_.clear();
        return true;
    }

    std::size_t depth_ = 0;
    bool idNext_ = false;  // the next value at depth 1 is an "id" member's
    std::string key_;
    std::string number_;
};

}  // namespace

std::optional<json::object> parseRequest(std::string_view line) {
    if (line.empty() || std::memchr(line.data(), '\0', line.size()) != nullptr) return std::nullopt;
    json::error_code ec;
    json::value value = json::parse(line, ec, json::storage_ptr(), lineOptions());
    if (ec || !value.is_object() || !allFinite(value)) return std::nullopt;
    return std::move(value.get_object());
}

std::optional<Request> readRequest(std::string_view line) {
    auto message = parseRequest(line);
    if (!message) return std::nullopt;
    Request request{std::move(*message), {}};
    // Only a double can stand for another number than the one written; the
    // line is read a second time for it, which the usual ids never need.
    if (const json::value* id = request.message.if_contains("id"); id && id->is_double())
        request.idText = idNumberText(line);
    return request;
}

std::string idNumberText(std::string_view line) {
    json::basic_parser<IdNumberHandler> parser(lineOptions());
    json::error_code ec;
    parser.write_some(false, line.data(), line.size(), ec);
    if (ec) return {};
    return std::move(parser.handler().text);
}

}  // namespace nh
