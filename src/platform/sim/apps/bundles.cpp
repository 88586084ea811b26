#include "platform/sim/apps/bundles.h"

#include "platform/sim/apps/info_plist.h"

namespace nh::sim {
namespace {

class SimBundle final : public Bundle {
public:
    explicit SimBundle(std::optional<InfoPlist> info) : info_(std::move(info)) {}

    std::optional<std::string> identifier() const override {
        return info_ ? info_->text("CFBundleIdentifier") : std::nullopt;
    }
    std::optional<InfoValue> infoValue(std::string_view key) const override {
        return info_ ? info_->value(key) : std::nullopt;
    }

private:
    std::optional<InfoPlist> info_;
};

}  // namespace

std::unique_ptr<Bundle> SimBundles::open(const std::string& path) {
    const auto bundle = world_.resolve(path);
    if (!bundle || !bundle->isFolder()) return nullptr;
    // The Info.plist is resolved on from the bundle folder that was checked,
    // links on the way checked like any others, so that neither a symbolic
    // link in the bundle nor the bundle swapped for one leads the reader out
    // of the world.
    const auto info = bundle->below("Contents/Info.plist");
    return std::make_unique<SimBundle>(info ? InfoPlist::read(*info) : std::nullopt);
}

}  // namespace nh::sim
