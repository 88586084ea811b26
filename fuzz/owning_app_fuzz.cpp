// owningApp on any executable path, over a fake bundle seam where every
// ".app" folder of the path is a bundle whose identifier and names come from
// the input too. Only the bundle at the first ".app/" is ever opened, and
// what comes back is valid UTF-8.
#include "base/utf8.h"
#include "fakes/fake_platform.h"
#include "mic/owning_app.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

using namespace nh;

namespace {

// A value of an Info.plist key: absent, a string, or of another type.
std::optional<InfoValue> infoValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return std::nullopt;
    case 1:
        return InfoValue{true, in.ConsumeRandomLengthString(64)};
    default:
        return InfoValue{false, {}};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    test::FakeBundles::Entry entry;
    if (in.ConsumeBool()) entry.identifier = in.ConsumeRandomLengthString(64);
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto value = infoValue(in)) entry.info[key] = std::move(*value);
    const bool hasPath = in.ConsumeBool();
    const std::string path = in.ConsumeRemainingBytesAsString();

    test::FakeBundles bundles;
    for (std::size_t at = path.find(".app"); at != std::string::npos; at = path.find(".app", at + 1))
        bundles.entries[path.substr(0, at + 4)] = entry;

    const auto app = mic::owningApp(bundles, hasPath ? std::optional<std::string>(path) : std::nullopt);
    const std::size_t first = path.find(".app/");
    if (!hasPath || first == std::string::npos) {
        if (app || !bundles.opened.empty()) std::abort();
        return 0;
    }
    const std::string bundlePath = path.substr(0, first + 4);
    if (bundles.opened != std::vector<std::string>{bundlePath}) std::abort();
    if (app.has_value() != entry.identifier.has_value()) std::abort();
    if (!app) return 0;
    if (app->path != bundlePath || !isValidUtf8(app->id) || !isValidUtf8(app->name)) std::abort();
    if (!entry.info.contains("CFBundleDisplayName") && !entry.info.contains("CFBundleName") &&
        isValidUtf8(bundlePath)) {
        // The folder name without ".app".
        if (bundlePath != app->name + ".app" && !bundlePath.ends_with("/" + app->name + ".app")) std::abort();
        if (app->name.find('/') != std::string::npos) std::abort();
    }
    return 0;
}
