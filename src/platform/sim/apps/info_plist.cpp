#include "platform/sim/apps/info_plist.h"

#include "base/files.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace nh::sim {

void InfoPlist::Free::operator()(void* plist) const { plist_free(static_cast<plist_t>(plist)); }

std::optional<InfoPlist> InfoPlist::parse(std::string_view bytes) {
    // libplist reads what it is given without limits; refuse first what
    // would overflow its stack or expand beyond memory.
    if (bytes.empty() || bytes.size() > UINT32_MAX || !plistShapeIsSafe(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return std::nullopt;
    }
    return InfoPlist(root);
}

std::optional<InfoPlist> InfoPlist::read(const std::filesystem::path& file) {
    const auto bytes = readSmallFile(file, kMaxFileBytes, FinalLink::refuse);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<InfoPlist> InfoPlist::read(const RootPlace& place) {
    const auto bytes = place.readFile(kMaxFileBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<InfoValue> InfoPlist::value(std::string_view key) const {
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), std::string(key).c_str());
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) != PLIST_STRING) return InfoValue{false, {}};
    // By pointer and length: a string may hold a NUL character, on which
    // libplist's copying getter fails an assertion and aborts.
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return InfoValue{true, text ? std::string(text, static_cast<std::size_t>(length)) : std::string()};
}

std::optional<std::string> InfoPlist::text(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->isString) return std::nullopt;
    return std::move(v->text);
}

namespace {

constexpr std::size_t kMaxDepth = 256;
// Copying out 2^20 nodes took libplist half a second; real lists have a few
// thousand at most.
constexpr std::uint64_t kMaxNodes = std::uint64_t{1} << 16;
// The bytes a binary property list may expand to once libplist has copied out
// every object each reference reaches (it copies an object once per
// reference): the bytes of its strings and data, and kNodeBytes for each node.
constexpr std::uint64_t kMaxExpandedBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kNodeBytes = 64;
// libplist unescapes an XML entity by moving the rest of its run of text
// (the text up to the next tag or comment) one place: what all the entities
// of a file move, each run's entities times its length, is bounded.
constexpr std::uint64_t kMaxEntityBytesMoved = std::uint64_t{1} << 28;

// XML: the entities of each run of text times the run's length, summed;
// false past kMaxEntityBytesMoved. Runs are cut at every '<', which cuts no
// run libplist reads into longer ones.
bool xmlEntitiesAreCheap(std::string_view text) {
    std::uint64_t moved = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('<', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view run = text.substr(at, end - at);
        const auto entities = static_cast<std::uint64_t>(std::count(run.begin(), run.end(), '&'));
        moved += entities * run.size();
        if (moved > kMaxEntityBytesMoved) return false;
        at = end + 1;
    }
    return true;
}

// XML: the nesting of <array> and <dict> elements and the elements in all
// (each a node of libplist's: a key, a value, a container; an XML list shares
// nothing, so this is its size copied out too), counted over the tags of the
// text (comments, CDATA sections, declarations and processing instructions
// skipped). Counting a tag that libplist would not count only makes the test
// stricter.
bool xmlShapeIsSafe(std::string_view text) {
    std::size_t depth = 0;
    std::uint64_t elements = 0;
    std::size_t at = 0;
    auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            skipPast("?>");
        } else if (rest.starts_with("<!")) {
            skipPast(">");
        } else {
            const bool closing = rest.starts_with("</");
            const std::string_view name = rest.substr(closing ? 2 : 1);
            const bool container = name.starts_with("array") || name.starts_with("dict");
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos) return true;  // not well-formed: libplist stops there
            const bool empty = text[end - 1] == '/';
            at = end + 1;
            if (!closing && ++elements > kMaxNodes) return false;
            if (!container || empty) continue;
            if (closing) {
                if (depth > 0) --depth;
            } else if (++depth > kMaxDepth) {
                return false;
            }
        }
    }
    return true;
}

// Binary: the objects reachable from the top object, walked once each.
class BinaryShape {
public:
    explicit BinaryShape(std::string_view bytes) : bytes_(bytes) {}

    bool isSafe() {
        constexpr std::size_t kHeader = 8, kTrailer = 32;
        if (bytes_.size() < kHeader + kTrailer) return false;
        const std::size_t trailer = bytes_.size() - kTrailer;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        const std::uint64_t count = number(trailer + 8, 8);
        const std::uint64_t top = number(trailer + 16, 8);
        tableAt_ = number(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || top >= count ||
            tableAt_ >= trailer || count > (trailer - tableAt_) / offsetSize_)
            return false;
        count_ = static_cast<std::size_t>(count);
        nodes_.assign(count_, Node{});
        return walk(static_cast<std::size_t>(top));
    }

private:
    struct Node {
        enum : unsigned char { unseen, open, done } state = unseen;
        std::uint32_t depth = 0;  // containers from here down, this one included
        std::uint64_t size = 1;   // nodes once copied out
        std::uint64_t bytes = 0;  // bytes once copied out
    };
    struct Frame {
        std::size_t object;
        std::vector<std::size_t> children;
        std::uint64_t payload = 0;  // the object's own bytes (a string's, a number's)
        std::size_t next = 0;
    };

    std::uint64_t number(std::size_t at, std::size_t size) const {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < size; ++i) n = n << 8 | static_cast<unsigned char>(bytes_[at + i]);
        return n;
    }

    // The objects a container refers to, in order (for a dictionary its keys,
    // then its values), empty for any other object; and the bytes the object
    // holds itself once read (a UTF-16 string's as UTF-8). False when it does
    // not fit.
    bool children(std::size_t object, std::vector<std::size_t>& out, std::uint64_t& payload) const {
        const std::uint64_t offset = number(static_cast<std::size_t>(tableAt_) + object * offsetSize_, offsetSize_);
        if (offset >= tableAt_) return false;
        std::size_t at = static_cast<std::size_t>(offset);
        const unsigned marker = static_cast<unsigned char>(bytes_[at++]);
        const unsigned type = marker >> 4;
        const bool dictionary = type == 0xD;
        out.clear();
        payload = 0;
        if (type <= 0x3 || type == 0x8) {
            payload = 16;  // a number, a date, a UID
            return true;
        }
        if (type != 0x4 && type != 0x5 && type != 0x6 && (type < 0xA || type > 0xD)) return true;
        std::uint64_t length = marker & 0xF;
        if (length == 0xF) {
            // The length follows as an integer object of 1 to 8 bytes.
            if (at >= tableAt_) return false;
            const unsigned intMarker = static_cast<unsigned char>(bytes_[at++]);
            const std::size_t size = std::size_t{1} << (intMarker & 0xF);
            if (intMarker >> 4 != 0x1 || size > 8 || size > tableAt_ - at) return false;
            length = number(at, size);
            at += size;
        }
        if (type == 0x4 || type == 0x5 || type == 0x6) {
            // Data and strings: their bytes must lie in the file.
            const std::uint64_t stored = type == 0x6 ? 2 * length : length;
            if (length > tableAt_ || stored > tableAt_ - at) return false;
            payload = type == 0x6 ? 3 * length : length;
            return true;
        }
        const std::uint64_t refs = dictionary ? 2 * length : length;
        if (length > tableAt_ || refs > (tableAt_ - at) / refSize_) return false;
        for (std::uint64_t i = 0; i < refs; ++i, at += refSize_) {
            const std::uint64_t ref = number(at, refSize_);
            if (ref >= count_) return false;
            out.push_back(static_cast<std::size_t>(ref));
        }
        return true;
    }

    // Depth-first, with an explicit stack: every object's depth and copied-out
    // size from those of the objects it refers to.
    bool walk(std::size_t top) {
        std::vector<Frame> stack;
        auto enter = [&](std::size_t object) {
            Frame frame{object, {}, 0, 0};
            if (!children(object, frame.children, frame.payload)) return false;
            nodes_[object].state = Node::open;
            stack.push_back(std::move(frame));
            return stack.size() <= kMaxDepth + 1;
        };
        if (!enter(top)) return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.children.size()) {
                const std::size_t child = frame.children[frame.next++];
                if (nodes_[child].state == Node::open) return false;  // inside itself
                if (nodes_[child].state == Node::unseen && !enter(child)) return false;
                continue;
            }
            Node& node = nodes_[frame.object];
            node.depth = frame.children.empty() ? 0 : 1;
            node.size = 1;
            node.bytes = kNodeBytes + frame.payload;
            for (std::size_t child : frame.children) {
                node.depth = std::max(node.depth, nodes_[child].depth + 1);
                node.size += nodes_[child].size;
                node.bytes += nodes_[child].bytes;
                if (node.size > kMaxNodes || node.bytes > kMaxExpandedBytes) return false;
            }
            if (node.bytes > kMaxExpandedBytes) return false;
            if (node.depth > kMaxDepth) return false;
            node.state = Node::done;
            stack.pop_back();
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t offsetSize_ = 0, refSize_ = 0, count_ = 0;
    std::uint64_t tableAt_ = 0;
    std::vector<Node> nodes_;
};

}  // namespace

bool plistShapeIsSafe(std::string_view bytes) {
    if (bytes.starts_with("bplist00")) return BinaryShape(bytes).isSafe();
    return xmlEntitiesAreCheap(bytes) && xmlShapeIsSafe(bytes);
}

}  // namespace nh::sim
