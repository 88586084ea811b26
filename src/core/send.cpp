#include "core/send.h"

#include "core/serialize_line.h"
#include "core/write_line.h"

#include <unistd.h>

namespace nh {

void send(const json::object& message) {
    static LineBuffer buffer;  // main thread only
    if (auto line = buffer.serialize(message)) writeLine(STDOUT_FILENO, *line);
}

void sendLine(std::string_view line) { writeLine(STDOUT_FILENO, line); }

}  // namespace nh
