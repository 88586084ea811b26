#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace nh::sim {

// The bytes of a regular file of at most `maxBytes`; none when it is missing,
// not a regular file, larger, or unreadable.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

}  // namespace nh::sim
