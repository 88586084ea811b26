#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bytes of the file formats the tests build worlds from, made by hand so that
// a test can make them as broken as it needs.
namespace nh::test {

// `n` as four bytes, most significant first, as PNG and icon files hold it.
std::string bigEndian(std::uint32_t n);

// The CRC-32 that PNG chunks end with.
std::uint32_t crc32(std::string_view bytes);

// `png` with the size in its header replaced by `width` × `height`, and the
// header's checksum made right again; the image data is left as it is.
std::string withPngSize(std::string png, std::uint32_t width, std::uint32_t height);

// An Apple icon file holding the given members (type, data), in order.
std::string icnsFile(const std::vector<std::pair<std::string, std::string>>& members);

// An XML Info.plist with CFBundleIdentifier and, unless empty, CFBundleIconFile.
std::string infoPlistXml(std::string_view identifier, std::string_view iconFile = "");

}  // namespace nh::test
