#pragma once

#include <string_view>

namespace nh {

// Writes all of `line` to `fd`: one write in the normal case, continued after
// a partial write and retried on EINTR. Gives up silently when the descriptor
// fails (the host closed its end).
void writeLine(int fd, std::string_view line);

}  // namespace nh
