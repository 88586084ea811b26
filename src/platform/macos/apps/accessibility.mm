#include "platform/macos/backends.h"
#include "platform/macos/text.h"

#include <ApplicationServices/ApplicationServices.h>

#include <chrono>

namespace nh::macos {
namespace {

// Holds one reference to an accessibility element and releases it when
// destroyed.
class MacAxElement final : public AxElement {
public:
    // Takes over `owned`, a reference that the caller owns.
    explicit MacAxElement(AXUIElementRef owned) : element(owned) {}
    ~MacAxElement() override { CFRelease(element); }
    MacAxElement(const MacAxElement&) = delete;
    MacAxElement& operator=(const MacAxElement&) = delete;

    const AXUIElementRef element;
};

// What an attribute's value holds. The elements of an array are retained for
// the caller; the value itself stays the caller's to release.
AxValue valueOf(CFTypeRef value) {
    AxValue result;
    if (!value) return result;
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        result.kind = AxValue::Kind::text;
        result.text = utf8((__bridge NSString*)value);
        return result;
    }
    if (type == CFBooleanGetTypeID()) {
        result.kind = AxValue::Kind::boolean;
        result.boolean = CFBooleanGetValue(static_cast<CFBooleanRef>(value));
        return result;
    }
    result.kind = AxValue::Kind::other;
    if (type == AXValueGetTypeID()) {
        // A point (AXPosition) or a size (AXSize), in points; any other
        // kind of AXValue (a range, an error) stays a value of another kind.
        const auto wrapped = static_cast<AXValueRef>(value);
        const AXValueType held = AXValueGetType(wrapped);
        if (held == kAXValueTypeCGPoint) {
            CGPoint point{};
            if (AXValueGetValue(wrapped, kAXValueTypeCGPoint, &point)) {
                result.kind = AxValue::Kind::point;
                result.pair = {point.x, point.y};
            }
        } else if (held == kAXValueTypeCGSize) {
            CGSize size{};
            if (AXValueGetValue(wrapped, kAXValueTypeCGSize, &size)) {
                result.kind = AxValue::Kind::size;
                result.pair = {size.width, size.height};
            }
        }
        return result;
    }
    if (type != CFArrayGetTypeID()) return result;
    const auto array = static_cast<CFArrayRef>(value);
    const CFIndex count = CFArrayGetCount(array);
    std::vector<std::unique_ptr<AxElement>> elements;
    elements.reserve(static_cast<std::size_t>(count));
    for (CFIndex i = 0; i < count; ++i) {
        const CFTypeRef item = CFArrayGetValueAtIndex(array, i);
        // An array holding anything but elements is a value of another kind.
        if (!item || CFGetTypeID(item) != AXUIElementGetTypeID()) return result;
        elements.push_back(std::make_unique<MacAxElement>(static_cast<AXUIElementRef>(CFRetain(item))));
    }
    result.kind = AxValue::Kind::elements;
    result.elements = std::move(elements);
    return result;
}

class MacAccessibility final : public Accessibility {
public:
    bool trusted() override { return AXIsProcessTrusted(); }

    std::unique_ptr<AxElement> applicationElement(std::int32_t pid) override {
        AXUIElementRef element = AXUIElementCreateApplication(pid);
        if (!element) return nullptr;
        return std::make_unique<MacAxElement>(element);
    }

    void setMessagingTimeout(AxElement& element, std::chrono::milliseconds timeout) override {
        // Set on this element alone: on the system-wide element it would
        // change the timeout of every element of the process.
        if (const auto* target = dynamic_cast<const MacAxElement*>(&element))
            AXUIElementSetMessagingTimeout(target->element, static_cast<float>(timeout.count()) / 1000.0f);
    }

    AxAttribute attribute(const AxElement& element, std::string_view name) override {
        const auto* source = dynamic_cast<const MacAxElement*>(&element);
        NSString* attribute = nsString(name);
        if (!source || !attribute) return AxAttribute{kAXErrorIllegalArgument, {}};
        CFTypeRef value = nullptr;
        AxAttribute result;
        // The time the query blocked: the wait for the application's answer,
        // or for the element's messaging timeout.
        const auto start = std::chrono::steady_clock::now();
        result.error = AXUIElementCopyAttributeValue(source->element, (__bridge CFStringRef)attribute, &value);
        result.took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        if (result.error == kAXErrorSuccess) result.value = valueOf(value);
        if (value) CFRelease(value);  // the caller owns the value it is given
        return result;
    }
};

}  // namespace

Accessibility& accessibility() {
    static MacAccessibility accessibility;
    return accessibility;
}

}  // namespace nh::macos
