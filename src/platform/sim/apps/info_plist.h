#pragma once

#include "platform/bundles.h"
#include "platform/sim/world/world.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace nh::sim {

// A parsed property list whose top level is a dictionary, read by libplist
// (XML and binary alike).
class InfoPlist {
public:
    // None when `bytes` are not a property list with a dictionary at the top.
    static std::optional<InfoPlist> parse(std::string_view bytes);
    // Property list files are read up to this size.
    static constexpr std::uintmax_t kMaxFileBytes = 8u << 20;

    // None when the file is missing, a symbolic link, too large (over
    // kMaxFileBytes) or not a plist (for files outside a world, such as the
    // helper's own).
    static std::optional<InfoPlist> read(const std::filesystem::path& file);
    // The same for the world's file at `place`, read through the descriptors
    // that found it (RootPlace::readFile).
    static std::optional<InfoPlist> read(const RootPlace& place);

    // The value of a top-level key, or none.
    std::optional<InfoValue> value(std::string_view key) const;
    // The top-level key's value when it is a string.
    std::optional<std::string> text(std::string_view key) const;

private:
    struct Free {
        void operator()(void* plist) const;
    };
    explicit InfoPlist(void* root) : root_(root, Free{}) {}
    std::shared_ptr<void> root_;
};

// True when a property list (binary or XML, as libplist tells them apart) is
// shaped so that libplist can read it safely: containers nested at most 256
// deep; in an XML list, at most 2^16 elements (libplist took 7 seconds to
// read 350,000 keys); in a binary list, whose objects may be shared, at most
// 2^16 nodes and 64 MiB (the bytes of its strings and data, and 64 a node) once
// every shared object is copied out, and no object inside itself; in an XML
// list, entities that unescaping costs little for (each run of text's entities
// times its length, summed, at most 2^28). libplist recurses once per level
// without a limit, copies shared objects, and unescapes each entity by moving
// the rest of its text: a deep list overflows the stack, a few hundred bytes
// of objects that each refer twice to the next expand beyond any memory, a
// megabyte string referred to a thousand times becomes a gigabyte, and a
// string of millions of entities takes minutes. False as well for a binary
// list whose structure does not hold together (libplist refuses those).
bool plistShapeIsSafe(std::string_view bytes);

}  // namespace nh::sim
