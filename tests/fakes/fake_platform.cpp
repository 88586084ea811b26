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

// Counts itself among the system's held activities while it lives.
class FakeActivity final : public ProcessActivity {
public:
    explicit FakeActivity(int& held) : held_(held) { ++held_; }
    ~FakeActivity() override { --held_; }
    FakeActivity(const FakeActivity&) = delete;
    FakeActivity& operator=(const FakeActivity&) = delete;

private:
    int& held_;
};

}  // namespace

std::unique_ptr<ProcessActivity> FakeSystem::beginActivity(std::string_view reason) {
    activityReasons.emplace_back(reason);
    return std::make_unique<FakeActivity>(activitiesHeld);
}

std::unique_ptr<Bundle> FakeBundles::open(const std::string& path) {
    opened.push_back(path);
    auto it = entries.find(path);
    if (it == entries.end()) return nullptr;
    return std::make_unique<FakeBundle>(it->second);
}

}  // namespace nh::test
