#include "mic/owning_app.h"

#include "base/utf8.h"

#include <string_view>

namespace nh::mic {
namespace {

// The bundle's folder name without its final ".app".
std::string folderName(std::string_view bundlePath) {
    std::string_view name = bundlePath.substr(bundlePath.rfind('/') + 1);
    name.remove_suffix(4);
    return std::string(name);
}

}  // namespace

std::optional<OwningApp> owningApp(Bundles& bundles, const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const std::size_t at = path->find(".app/");
    if (at == std::string::npos) return std::nullopt;
    const std::string bundlePath = path->substr(0, at + 4);

    const auto bundle = bundles.open(bundlePath);
    if (!bundle) return std::nullopt;
    auto id = bundle->identifier();
    if (!id) return std::nullopt;

    // The display name, or only when that key is missing the name; a value
    // that is not a string falls back to the folder name.
    auto value = bundle->infoValue("CFBundleDisplayName");
    if (!value) value = bundle->infoValue("CFBundleName");
    std::string name = value && value->isString ? std::move(value->text) : folderName(bundlePath);

    // An information property list on disk may hold bytes that are not UTF-8;
    // one such name must not make the whole list unsendable.
    return OwningApp{utf8WithReplacement(*id), utf8WithReplacement(name), bundlePath};
}

}  // namespace nh::mic
