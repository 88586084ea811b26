#pragma once

#include "core/message.h"

namespace nh {

// Writes one message to standard output as one line, or nothing at all when
// it cannot be serialised. Main thread only.
void send(const json::object& message);

// Writes one line that is ready to go (see LineSender) to standard output.
void sendLine(std::string_view line);

}  // namespace nh
