#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nh {

// An accessibility element of another application (the application itself,
// one of its windows, ...). Released when destroyed.
class AxElement {
public:
    virtual ~AxElement() = default;
};

// The value of an attribute: none, an array of elements, a string, a
// boolean, a point or a size (in points, as the platform's AXValue holds
// them), or a value of some other type (a number, an array holding anything
// but elements, another kind of AXValue, ...).
struct AxValue {
    enum class Kind { none, elements, text, boolean, point, size, other };
    Kind kind = Kind::none;
    std::vector<std::unique_ptr<AxElement>> elements;  // when elements
    std::string text;                                  // when text
    bool boolean = false;                              // when boolean
    std::array<double, 2> pair{};                      // when point (x, y) or size (width, height)
};

// The platform's error code of a query that could not complete: among other
// causes, the application did not answer within the element's messaging
// timeout.
inline constexpr std::int32_t kAxErrorCannotComplete = -25204;

// What reading an attribute gives: the platform's error code (0 for success)
// and the value, and how long the query took (measured around the platform's
// call: the wait for the application's answer, or for its timeout).
struct AxAttribute {
    std::int32_t error = 0;
    AxValue value;
    std::chrono::microseconds took{0};
};

// The Accessibility API: reading other applications' user interface.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // True when this process may use the Accessibility API. Never asks the
    // user.
    virtual bool trusted() = 0;

    // The accessibility element of the application with process id `pid`.
    virtual std::unique_ptr<AxElement> applicationElement(std::int32_t pid) = 0;

    // How long a query of `element` waits for the application's answer before
    // it fails with kAxErrorCannotComplete (the platform's default is about
    // six seconds). Set on each element before it is asked; `timeout` is at
    // least a millisecond (zero would mean the platform's default).
    virtual void setMessagingTimeout(AxElement& element, std::chrono::milliseconds timeout) = 0;

    // Reads the attribute `name` ("AXWindows", "AXTitle", "AXPosition",
    // "AXSize", "AXMain", ...) of `element`.
    virtual AxAttribute attribute(const AxElement& element, std::string_view name) = 0;
};

}  // namespace nh
