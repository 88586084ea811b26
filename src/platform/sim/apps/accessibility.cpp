#include "platform/sim/apps/accessibility.h"

#include <algorithm>
#include <array>
#include <thread>

namespace nh::sim {
namespace {

// The platform's error codes that the simulation gives.
constexpr std::int32_t kInvalidElement = -25202;
constexpr std::int32_t kCannotComplete = kAxErrorCannotComplete;
constexpr std::int32_t kAttributeUnsupported = -25205;

// The platform's messaging timeout of an element nobody set one on.
constexpr std::chrono::milliseconds kDefaultMessagingTimeout{6000};

// How long an application takes to answer a query: none when it never does.
using AnswerDelay = std::optional<std::chrono::milliseconds>;

// An application (what its entry says about its windows, taken when the
// element is made) or one of its windows (what the entry says about it),
// with the application's answer delay.
struct SimElement final : AxElement {
    enum class Role { application, window, gone };
    SimElement(Role r, json::value v, AnswerDelay d = std::chrono::milliseconds(0))
        : role(r), value(std::move(v)), delay(d) {}
    Role role;
    json::value value;
    AnswerDelay delay;
    std::chrono::milliseconds timeout = kDefaultMessagingTimeout;
};

// "answersAfterMs" of a running application's entry: a non-negative integer
// of milliseconds, or "never"; anything else (or nothing) answers at once.
AnswerDelay answerDelay(const json::object& entry) {
    const json::value* after = entry.if_contains("answersAfterMs");
    if (!after) return std::chrono::milliseconds(0);
    if (after->is_string() && after->get_string() == "never") return std::nullopt;
    if (after->is_int64() && after->get_int64() >= 0)
        return std::chrono::milliseconds(std::min<std::int64_t>(after->get_int64(), 24 * 3600 * 1000));
    return std::chrono::milliseconds(0);
}

// {"error": <code>}: the query fails with that code (0: succeeds with no value).
std::optional<std::int32_t> errorCode(const json::value& value) {
    const json::object* object = value.if_object();
    if (!object || object->size() != 1) return std::nullopt;
    const json::value* code = object->if_contains("error");
    if (!code || !code->is_int64() || code->get_int64() < INT32_MIN || code->get_int64() > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(code->get_int64());
}

AxAttribute windows(const json::value& value) {
    AxAttribute result;
    if (auto code = errorCode(value)) {
        result.error = *code;
    } else if (const json::array* windows = value.if_array()) {
        result.value.kind = AxValue::Kind::elements;
        for (const json::value& window : *windows)
            result.value.elements.push_back(std::make_unique<SimElement>(SimElement::Role::window, window));
    } else {
        result.value.kind = AxValue::Kind::other;
    }
    return result;
}

// A window entry of the object form, {"title": ..., "bounds": ..., "main": ...}:
// its object; none for the other forms (a string, {"error": <code>}, any
// other value).
const json::object* windowObject(const json::value& window) {
    const json::object* object = window.if_object();
    return object && object->contains("title") ? object : nullptr;
}

// A JSON number as a double.
std::optional<double> number(const json::value* value) {
    if (!value || !value->is_number()) return std::nullopt;
    return value->to_number<double>();
}

// The answer of a window to a query of its position ("AXPosition", `size`
// false) or its size ("AXSize"): a point or a size from its "bounds", when
// they are four numbers; otherwise the attribute cannot be read.
AxAttribute boundsPart(const json::value& window, bool size) {
    const json::object* object = windowObject(window);
    const json::value* bounds = object ? object->if_contains("bounds") : nullptr;
    const json::object* b = bounds ? bounds->if_object() : nullptr;
    const auto x = number(b ? b->if_contains("x") : nullptr), y = number(b ? b->if_contains("y") : nullptr);
    const auto width = number(b ? b->if_contains("width") : nullptr),
               height = number(b ? b->if_contains("height") : nullptr);
    if (!x || !y || !width || !height) return {kAttributeUnsupported, {}};
    AxAttribute result;
    result.value.kind = size ? AxValue::Kind::size : AxValue::Kind::point;
    result.value.pair = size ? std::array<double, 2>{*width, *height} : std::array<double, 2>{*x, *y};
    return result;
}

// The answer of a window to a query of one of its flags ("AXMain" as
// "main", ...): a boolean, false when the entry does not say; a value of
// another kind when it says something else.
AxAttribute flag(const json::value& window, std::string_view key) {
    AxAttribute result;
    result.value.kind = AxValue::Kind::boolean;
    const json::object* object = windowObject(window);
    const json::value* value = object ? object->if_contains(key) : nullptr;
    if (!value) return result;
    if (value->is_bool()) {
        result.value.boolean = value->get_bool();
    } else {
        result.value.kind = AxValue::Kind::other;
    }
    return result;
}

AxAttribute title(const json::value& window) {
    // The object form's "title" answers as a window entry of the other forms does.
    const json::object* object = windowObject(window);
    const json::value& value = object ? *object->if_contains("title") : window;
    AxAttribute result;
    if (auto code = errorCode(value)) {
        result.error = *code;
    } else if (value.is_string()) {
        result.value.kind = AxValue::Kind::text;
        result.value.text = std::string(value.get_string());
    } else {
        result.value.kind = AxValue::Kind::other;
    }
    return result;
}

}  // namespace

bool SimAccessibility::trusted() {
    const json::object system = world_.systemJson();
    const json::value* accessibility = system.if_contains("accessibility");
    const json::value* trusted =
        accessibility && accessibility->is_object() ? accessibility->get_object().if_contains("trusted") : nullptr;
    return trusted && trusted->is_bool() && trusted->get_bool();
}

std::unique_ptr<AxElement> SimAccessibility::applicationElement(std::int32_t pid) {
    const json::object system = world_.systemJson();
    if (const json::array* entries = runningEntries(system)) {
        for (const json::value& entry : *entries) {
            if (entryPid(entry) != pid) continue;
            // An application without "windows" has none open.
            const json::value* windows = entry.get_object().if_contains("windows");
            return std::make_unique<SimElement>(SimElement::Role::application,
                                                windows ? *windows : json::value(json::array()),
                                                answerDelay(entry.get_object()));
        }
    }
    // The platform makes an element for any pid; it answers nothing.
    return std::make_unique<SimElement>(SimElement::Role::gone, nullptr);
}

void SimAccessibility::setMessagingTimeout(AxElement& element, std::chrono::milliseconds timeout) {
    if (auto* e = dynamic_cast<SimElement*>(&element)) e->timeout = std::max(timeout, std::chrono::milliseconds(0));
}

namespace {

// The answer of `e` to the query of `name`, after the application's delay
// or the element's timeout, whichever is shorter.
AxAttribute answerOf(const SimElement* e, std::string_view name) {
    if (!e) return {kInvalidElement, {}};
    if (e->role != SimElement::Role::gone) {
        // The application takes its time; the query waits at most its timeout.
        const bool inTime = e->delay && *e->delay <= e->timeout;
        const std::chrono::milliseconds wait = inTime ? *e->delay : e->timeout;
        if (wait.count() > 0) std::this_thread::sleep_for(wait);
        if (!inTime) return {kCannotComplete, {}};
    }
    switch (e->role) {
    case SimElement::Role::gone:
        return {kCannotComplete, {}};
    case SimElement::Role::application: {
        AxAttribute result = name == "AXWindows" ? windows(e->value) : AxAttribute{kAttributeUnsupported, {}};
        // Its windows answer as slowly as it does.
        for (auto& window : result.value.elements) static_cast<SimElement&>(*window).delay = e->delay;
        return result;
    }
    case SimElement::Role::window:
        if (name == "AXTitle") return title(e->value);
        if (name == "AXPosition" || name == "AXSize") return boundsPart(e->value, name == "AXSize");
        if (name == "AXMain") return flag(e->value, "main");
        if (name == "AXFocused") return flag(e->value, "focused");
        if (name == "AXMinimized") return flag(e->value, "minimized");
        return {kAttributeUnsupported, {}};
    }
    return {kInvalidElement, {}};
}

}  // namespace

AxAttribute SimAccessibility::attribute(const AxElement& element, std::string_view name) {
    // Measured as the platform's query is: the time the caller was blocked.
    const auto start = std::chrono::steady_clock::now();
    AxAttribute result = answerOf(dynamic_cast<const SimElement*>(&element), name);
    result.took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return result;
}

}  // namespace nh::sim
