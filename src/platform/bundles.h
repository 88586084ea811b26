#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// A value of a bundle's information property list: a string, or a value of
// some other type (a number, a dictionary, ...), which callers tell apart
// from no value at all.
struct InfoValue {
    bool isString = false;
    std::string text;  // when isString
    bool operator==(const InfoValue&) const = default;
};

// An application or other bundle opened from a folder.
class Bundle {
public:
    virtual ~Bundle() = default;
    // CFBundleIdentifier, or none.
    virtual std::optional<std::string> identifier() const = 0;
    // The value of `key` in the information property list, or none.
    virtual std::optional<InfoValue> infoValue(std::string_view key) const = 0;
};

class Bundles {
public:
    virtual ~Bundles() = default;
    // The bundle at a folder path, or none when no bundle can be made there.
    virtual std::unique_ptr<Bundle> open(const std::string& path) = 0;
};

}  // namespace nh
