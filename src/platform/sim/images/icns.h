#pragma once

#include <string_view>
#include <vector>

namespace nh::sim {

// The PNG images stored in an Apple icon file (.icns): the data of every
// member that starts with the PNG signature, in file order. Other members
// (the table of contents, old run-length encoded bitmaps and masks, JPEG
// 2000 images) are skipped. The container is walked within its declared
// length and the file's size; a member whose length does not fit ends the
// walk. Empty when `bytes` are no icon file.
std::vector<std::string_view> icnsPngMembers(std::string_view bytes);

}  // namespace nh::sim
