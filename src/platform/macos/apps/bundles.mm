#include "platform/macos/backends.h"
#include "platform/macos/text.h"

#import <Foundation/Foundation.h>

namespace nh::macos {
namespace {

class MacBundle final : public Bundle {
public:
    explicit MacBundle(NSBundle* bundle) : bundle_(bundle) {}

    std::optional<std::string> identifier() const override { return optionalUtf8(bundle_.bundleIdentifier); }

    std::optional<InfoValue> infoValue(std::string_view key) const override {
        NSString* name = nsString(key);
        if (!name) return std::nullopt;
        id value = [bundle_ objectForInfoDictionaryKey:name];
        if (!value) return std::nullopt;
        if (![value isKindOfClass:[NSString class]]) return InfoValue{};
        return InfoValue{true, utf8(value)};
    }

private:
    NSBundle* bundle_;
};

class MacBundles final : public Bundles {
public:
    std::unique_ptr<Bundle> open(const std::string& path) override {
        NSString* folder = nsPath(path);
        if (!folder) return nullptr;
        NSBundle* bundle = [[NSBundle alloc] initWithURL:[NSURL fileURLWithPath:folder]];
        if (!bundle) return nullptr;
        return std::make_unique<MacBundle>(bundle);
    }
};

}  // namespace

Bundles& bundles() {
    static MacBundles bundles;
    return bundles;
}

}  // namespace nh::macos
