#pragma once

// Text between the platform's strings and the UTF-8 that the seams pass.
// Objective-C++: included only by the backend's .mm files.

#import <Foundation/Foundation.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace nh::macos {

// The text as well-formed UTF-8, whatever it holds (a lone surrogate becomes
// a replacement character); "" for nil.
std::string utf8(NSString* _Nullable text);

// The text as UTF-8, or none for nil.
std::optional<std::string> optionalUtf8(NSString* _Nullable text);

// A string of UTF-8 bytes, or nil when they are not UTF-8.
NSString* _Nullable nsString(std::string_view text);

// A string for a file-system path, or nil when the text cannot name a file
// (not UTF-8, or holding a NUL character).
NSString* _Nullable nsPath(std::string_view path);

// Texts read from a platform object and kept as UTF-8 while the owner lives,
// so that the views the seams hand out stay valid.
class KeptTexts {
public:
    // "" for nil.
    std::string_view keep(NSString* _Nullable text) const;
    // None for nil.
    std::optional<std::string_view> keepOptional(NSString* _Nullable text) const;

private:
    mutable std::deque<std::string> texts_;  // a deque never moves what it holds
};

}  // namespace nh::macos
