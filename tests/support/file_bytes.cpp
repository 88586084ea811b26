#include "support/file_bytes.h"

namespace nh::test {

std::string bigEndian(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

std::string withPngSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // After the 8-byte signature: the header chunk's length (4), then its type
    // and 13 bytes of data (width, height and 5 bytes more), then its checksum.
    const std::string header = "IHDR" + bigEndian(width) + bigEndian(height) + png.substr(24, 5);
    return png.replace(12, 21, header + bigEndian(crc32(header)));
}

std::string icnsFile(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string body;
    for (const auto& [type, data] : members) body += type + bigEndian(static_cast<std::uint32_t>(data.size() + 8)) + data;
    return "icns" + bigEndian(static_cast<std::uint32_t>(body.size() + 8)) + body;
}

std::string infoPlistXml(std::string_view identifier, std::string_view iconFile) {
    std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    plist += "<key>CFBundleIdentifier</key><string>" + std::string(identifier) + "</string>";
    if (!iconFile.empty()) plist += "<key>CFBundleIconFile</key><string>" + std::string(iconFile) + "</string>";
    return plist + "</dict></plist>";
}

}  // namespace nh::test
