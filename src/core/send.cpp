#include "core/send.h"

#include "core/serialize_line.h"
#include "core/write_line.h"

#include <unistd.h>

namespace nh {

void send(const json::object& message) {
    static LineBuffer buffer;  // main thread only
    if (auto line = buffer.serialize(message)) sendLine(*line);
}

void sendLine(std::string_view line) {
    // Every message is written from the main thread, so nothing else is
    // half-way through a line of its own when the process ends here.
    if (!writeLine(STDOUT_FILENO, line)) ::_exit(0);
}

void endIfOutputClosed() {
    if (outputClosed(STDOUT_FILENO)) ::_exit(0);
}

}  // namespace nh
