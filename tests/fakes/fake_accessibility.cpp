#include "fakes/fake_accessibility.h"

namespace nh::test {
namespace {

constexpr std::int32_t kCannotComplete = -25204;
constexpr std::int32_t kAttributeUnsupported = -25205;

struct FakeElement : AxElement {
    FakeElement(int& alive, std::int32_t p, int w) : alive_(alive), pid(p), window(w) { ++alive_; }
    ~FakeElement() override { --alive_; }
    int& alive_;
    std::int32_t pid;
    int window;  // -1 for the application element
    std::optional<std::chrono::milliseconds> timeout;
};

}  // namespace

std::unique_ptr<AxElement> FakeAccessibility::applicationElement(std::int32_t pid) {
    elementsMade.push_back(pid);
    return std::make_unique<FakeElement>(alive, pid, -1);
}

void FakeAccessibility::setMessagingTimeout(AxElement& element, std::chrono::milliseconds timeout) {
    static_cast<FakeElement&>(element).timeout = timeout;
}

AxAttribute FakeAccessibility::attribute(const AxElement& element, std::string_view name) {
    const auto& e = static_cast<const FakeElement&>(element);
    queries.push_back(std::to_string(e.pid) + (e.window < 0 ? "" : "/" + std::to_string(e.window)) + " " +
                      std::string(name) + " " + (e.timeout ? std::to_string(e.timeout->count()) : "default"));
    AxAttribute result;
    auto app = apps.find(e.pid);
    if (app == apps.end()) {
        result.error = kCannotComplete;
        return result;
    }
    // The application's delay, or the element's timeout when that is shorter.
    const auto& delay = app->second.answersAfter;
    const std::chrono::milliseconds timeout = e.timeout.value_or(std::chrono::seconds(6));
    const bool inTime = delay && *delay <= timeout;
    result.took = inTime ? *delay : timeout;
    took += result.took;
    if (!inTime) {
        result.error = kCannotComplete;
        return result;
    }
    if (e.window < 0) {
        if (name != "AXWindows") return {kAttributeUnsupported, {}, result.took};
        result.error = app->second.error;
        result.value.kind = app->second.kind;
        if (result.value.kind == AxValue::Kind::elements) {
            for (std::size_t i = 0; i < app->second.windows.size(); ++i)
                result.value.elements.push_back(std::make_unique<FakeElement>(alive, e.pid, static_cast<int>(i)));
        }
        return result;
    }
    const auto window = static_cast<std::size_t>(e.window);
    const Answer* answer = nullptr;
    if (name == "AXTitle") {
        answer = &app->second.windows.at(window);
    } else if (const auto attributes = app->second.attributes.find(window); attributes != app->second.attributes.end()) {
        if (const auto found = attributes->second.find(name); found != attributes->second.end()) answer = &found->second;
    }
    if (!answer) return {kAttributeUnsupported, {}, result.took};
    result.error = answer->error;
    result.value.kind = answer->kind;
    result.value.text = answer->text;
    result.value.boolean = answer->boolean;
    result.value.pair = answer->pair;
    return result;
}

}  // namespace nh::test
