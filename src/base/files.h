#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// The bytes of a regular file of at most `maxBytes`; none when it is missing,
// not a regular file, larger, or unreadable.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Replaces the file `target` with `bytes` in one step, so that a reader sees
// the old file or the new one, never half of one. The bytes go to a new file
// of a fresh, unpredictable name in the target's folder, created exclusively
// (a symbolic link planted at any name there is never followed), which is then
// renamed over the target (a link at the target is replaced, not followed).
// False, with nothing left behind, when any step fails.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace nh
