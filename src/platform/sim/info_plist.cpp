#include "platform/sim/info_plist.h"

#include "base/files.h"
#include "platform/sim/plist_shape.h"

#include <plist/plist.h>

#include <cstdint>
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
    const auto bytes = readSmallFile(file, kMaxBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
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
