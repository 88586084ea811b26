#include "platform/sim/info_plist.h"

#include "platform/sim/plist_shape.h"

#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace nh::sim {

void InfoPlist::Free::operator()(void* plist) const { plist_free(static_cast<plist_t>(plist)); }

std::optional<InfoPlist> InfoPlist::parse(std::string_view bytes) {
    // libplist reads what it is given without limits; refuse first what
    // would overflow its stack or expand beyond memory.
    if (bytes.empty() || bytes.size() > UINT32_MAX || !plistShapeIsSafe(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return std::nullopt;
    }
    return InfoPlist(root);
}

std::optional<InfoPlist> InfoPlist::read(const std::filesystem::path& file) {
    constexpr std::uintmax_t kMaxBytes = 8u << 20;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return parse(bytes);
}

std::optional<InfoValue> InfoPlist::value(std::string_view key) const {
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), std::string(key).c_str());
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) != PLIST_STRING) return InfoValue{false, {}};
    // By pointer and length: a string may hold a NUL character, on which
    // libplist's copying getter fails an assertion and aborts.
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return InfoValue{true, text ? std::string(text, static_cast<std::size_t>(length)) : std::string()};
}

std::optional<std::string> InfoPlist::text(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->isString) return std::nullopt;
    return std::move(v->text);
}

}  // namespace nh::sim
