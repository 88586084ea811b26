#pragma once

#include <string_view>

namespace nh {

// Writes all of `line` to `fd`: one write in the normal case, continued after
// a partial write, retried on EINTR, and waiting for room when the host has
// made the descriptor non-blocking. False when the descriptor fails: the host
// has closed its end (EPIPE; SIGPIPE must be ignored) or the output is broken
// otherwise. Part of the line may have been written then.
bool writeLine(int fd, std::string_view line);

// Whether the output `fd` can carry nothing any more: the host has closed its
// end of the pipe or socket, the terminal has hung up, or `fd` is not open.
// Never waits; false for an output that is only full.
bool outputClosed(int fd);

}  // namespace nh
