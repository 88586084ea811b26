#include "platform/macos/text.h"

#include "base/utf8.h"

#include <cstring>

namespace nh::macos {

std::string utf8(NSString* _Nullable text) {
    if (!text) return {};
    CFStringRef string = (__bridge CFStringRef)text;
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    // First the byte count, then the bytes; a character that cannot be
    // converted becomes "?" instead of ending the conversion.
    CFIndex size = 0;
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, nullptr, 0, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, reinterpret_cast<UInt8*>(bytes.data()), size,
                     nullptr);
    if (isValidUtf8(bytes)) return bytes;
    return utf8WithReplacement(bytes);
}

std::optional<std::string> optionalUtf8(NSString* _Nullable text) {
    if (!text) return std::nullopt;
    return utf8(text);
}

NSString* _Nullable nsString(std::string_view text) {
    return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}

NSString* _Nullable nsPath(std::string_view path) {
    if (std::memchr(path.data(), '\0', path.size()) != nullptr) return nil;
    return nsString(path);
}

std::string_view KeptTexts::keep(NSString* _Nullable text) const {
    if (!text) return {};
    return texts_.emplace_back(utf8(text));
}

std::optional<std::string_view> KeptTexts::keepOptional(NSString* _Nullable text) const {
    if (!text) return std::nullopt;
    return keep(text);
}

}  // namespace nh::macos
