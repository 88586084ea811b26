#pragma once

#include "platform/accessibility.h"

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nh::test {

// Applications by pid, each with the answer to its window query and, per
// window, the answer to its title query. Counts the elements alive, so tests
// can check that every element handed out was released.
struct FakeAccessibility : Accessibility {
    struct Answer {
        std::int32_t error = 0;
        AxValue::Kind kind = AxValue::Kind::text;
        std::string text;
        bool boolean = false;
        std::array<double, 2> pair{};
    };
    // A window titled `text`.
    static Answer title(std::string text) { return {0, AxValue::Kind::text, std::move(text)}; }
    static Answer failing(std::int32_t error) { return {error, AxValue::Kind::none, {}}; }
    static Answer ofKind(AxValue::Kind kind) { return {0, kind, {}}; }
    static Answer flag(bool value) { return {0, AxValue::Kind::boolean, {}, value}; }
    static Answer point(double x, double y) { return {0, AxValue::Kind::point, {}, false, {x, y}}; }
    static Answer size(double width, double height) { return {0, AxValue::Kind::size, {}, false, {width, height}}; }

    struct App {
        std::int32_t error = 0;                        // of the "AXWindows" query
        AxValue::Kind kind = AxValue::Kind::elements;  // of its value
        std::vector<Answer> windows;                   // when elements: each one's answer to "AXTitle"
        // How long each query of it takes, none when it never answers. A
        // query whose timeout passes first takes the timeout and fails with
        // kAxErrorCannotComplete. No time passes: the answer reports it.
        std::optional<std::chrono::milliseconds> answersAfter = std::chrono::milliseconds(0);
        // Each window's answers to the other attributes ("AXPosition",
        // "AXMain", ...), by the window's place; an attribute not listed is
        // unsupported (-25205).
        std::map<std::size_t, std::map<std::string, Answer, std::less<>>> attributes{};
    };

    bool isTrusted = true;
    std::map<std::int32_t, App> apps;  // a pid not listed fails every query
    std::vector<std::int32_t> elementsMade;
    int alive = 0;
    // Every query, in order: "<pid> AXWindows", "<pid>/<window> AXTitle",
    // each followed by " <timeout in ms>" or " default" for the messaging
    // timeout of the element asked.
    std::vector<std::string> queries;
    std::chrono::microseconds took{0};  // the time all queries took, together

    bool trusted() override { return isTrusted; }
    std::unique_ptr<AxElement> applicationElement(std::int32_t pid) override;
    void setMessagingTimeout(AxElement& element, std::chrono::milliseconds timeout) override;
    AxAttribute attribute(const AxElement& element, std::string_view name) override;
};

}  // namespace nh::test
