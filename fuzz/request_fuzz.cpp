// The whole request path as the helper runs it: bytes in, through the line
// reader, into one batch's memory (each line from its budget, the batch
// sealed when handed over), through the batch routing with its held writes,
// on a fake platform, to the lines written.
#include "core/input.h"
#include "core/output.h"
#include "core/request.h"
#include "fakes/fake_platform.h"
#include "helper/helper.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace nh;

namespace {

// Checks each line as it is written: one JSON object (read as the helper
// reads its input, so that a number id echoed as written is read too), ended
// by its only LF; counts the replies, and fails on "no-memory", which no
// input this small can cause unless a handler made values in its sealed batch.
class CheckedLines final : public Output {
public:
    std::size_t replies = 0;
    void endIfClosed() override {}

protected:
    void writeLines(std::string_view lines) override {
        while (!lines.empty()) {
            const std::size_t lf = lines.find('\n');
            if (lf == std::string_view::npos) std::abort();
            const auto message = parseRequest(lines.substr(0, lf));
            if (!message) std::abort();
            if (!message->contains("push")) ++replies;
            if (const auto* error = message->if_contains("error"); error && *error == "no-memory") std::abort();
            lines.remove_prefix(lf + 1);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* fakes = new test::FakeHelper;
    static auto* output = new CheckedLines;
    static auto* helper = new Helper(fakes->platform, *output);
    output->replies = 0;
    fakes->store.calls.clear();
    fakes->store.reminderFetches.clear();
    auto batch = std::make_unique<RequestBatch>();
    LineSplitter lines;
    lines.feed(std::string_view(reinterpret_cast<const char*>(data), size), [&](std::string_view line) {
        if (auto request = readRequest(line, batch->memory)) batch->requests.push_back(std::move(*request));
    });
    batch->memory.seal();
    const std::size_t count = batch->requests.size();
    for (std::size_t i = 0; i < count; ++i)
        handleInBatch(*helper, batch->requests[i].message, batch->requests[i].idText, i, count);
    batch->requests = {};
    batch->memory.release();
    // The permission prompts, of events and of reminders, are answered, and
    // their replies sent.
    for (auto* waiting : {&fakes->store.fullAccessRequests, &fakes->store.accessRequests,
                          &fakes->store.fullAccessReminderRequests, &fakes->store.reminderAccessRequests}) {
        for (const auto& completion : *waiting) completion(true);
        waiting->clear();
    }
    fakes->loop.runPosted();
    // Every request is answered exactly once.
    if (output->replies != count) std::abort();
    return 0;
}
