#pragma once

#include "core/message.h"

namespace nh {

// Writes one message to standard output as one line, or nothing at all when
// it cannot be serialised. Main thread only. When the write fails because
// the host has closed the output, the process ends with status 0: no message
// can reach the host any more.
void send(const json::object& message);

// Writes one line that is ready to go (see LineSender) to standard output,
// ending the process like send() when that fails.
void sendLine(std::string_view line);

// Ends the process with status 0 when the host has closed standard output,
// for work that goes on without writing (the microphone watcher's polls).
void endIfOutputClosed();

}  // namespace nh
