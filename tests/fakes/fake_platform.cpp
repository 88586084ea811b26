#include "fakes/fake_platform.h"

namespace nh::test {
namespace {

class FakeBundle final : public Bundle {
public:
    explicit FakeBundle(const FakeBundles::Entry& entry) : entry_(entry) {}
    std::optional<std::string> identifier() const override { return entry_.identifier; }
    std::optional<InfoValue> infoValue(std::string_view key) const override {
        auto it = entry_.info.find(key);
        if (it == entry_.info.end()) return std::nullopt;
        return it->second;
    }

private:
    FakeBundles::Entry entry_;
};

}  // namespace

std::unique_ptr<Bundle> FakeBundles::open(const std::string& path) {
    opened.push_back(path);
    auto it = entries.find(path);
    if (it == entries.end()) return nullptr;
    return std::make_unique<FakeBundle>(it->second);
}

}  // namespace nh::test
