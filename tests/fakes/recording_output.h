#pragma once

#include "core/output.h"

#include <string>
#include <string_view>
#include <vector>

namespace nh::test {

// An output that keeps every message written, read back as an object, and
// how many lines each write carried.
class RecordingOutput : public Output {
public:
    std::vector<json::object> messages;
    std::vector<std::size_t> writes;  // lines per write, in order
    int closedChecks = 0;             // calls of endIfClosed

    void endIfClosed() override { ++closedChecks; }

protected:
    void writeLines(std::string_view lines) override {
        std::size_t count = 0;
        while (!lines.empty()) {
            const std::size_t end = lines.find('\n');
            messages.push_back(json::parse(lines.substr(0, end)).as_object());
            lines.remove_prefix(end + 1);
            ++count;
        }
        writes.push_back(count);
    }
};

// An output that keeps the text of each write as it is.
class WrittenText : public Output {
public:
    std::vector<std::string> lines;  // a write each
    void endIfClosed() override {}

protected:
    void writeLines(std::string_view text) override { lines.emplace_back(text); }
};

}  // namespace nh::test
