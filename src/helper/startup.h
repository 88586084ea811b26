#pragma once

#include "platform/platform.h"

namespace nh {

// Opens each of standard input, output and error (descriptors 0, 1 and 2)
// that the process was started with closed on /dev/null: input at its end,
// output and error discarding what is written. Run first thing, before the
// platform opens anything, so that no descriptor the helper opens later (an
// inotify watch, a calendar file) can take the number of one of them: it
// would be read as requests, receive the replies, or be redirected where
// standard error is quieted.
void openClosedStandardDescriptors();

// Starts the helper on `platform` and runs its main loop for the rest of the
// process's life. The process ends when standard input ends, with status 0.
[[noreturn]] void runHelper(Platform& platform);

}  // namespace nh
