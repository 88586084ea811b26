#include "core/send.h"

#include "core/serialize_line.h"
#include "core/write_line.h"

#include <unistd.h>

namespace nh {

void send(const json::object& message) {
    if (auto line = serializeLine(message)) writeLine(STDOUT_FILENO, *line);
}

}  // namespace nh
