#pragma once

#include "core/output.h"

#include <string_view>
#include <vector>

namespace nh::test {

// An output that keeps every message written, read back as an object.
class RecordingOutput : public Output {
public:
    std::vector<json::object> messages;
    int closedChecks = 0;  // calls of endIfClosed

    void endIfClosed() override { ++closedChecks; }

protected:
    void writeLine(std::string_view line) override { messages.push_back(json::parse(line).as_object()); }
};

}  // namespace nh::test
