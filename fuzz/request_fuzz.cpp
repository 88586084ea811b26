// The whole request path: bytes in, through the line reader, the parser, the
// reading rules and the dispatcher on a fake platform, to the lines written.
#include "core/input.h"
#include "core/output.h"
#include "core/request.h"
#include "fakes/fake_platform.h"
#include "helper/helper.h"

#include <cstdint>
#include <cstdlib>

using namespace nh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* fakes = new test::FakeHelper;
    fakes->sent.clear();
    LineSplitter lines;
    lines.feed(std::string_view(reinterpret_cast<const char*>(data), size), [](std::string_view line) {
        if (auto request = parseRequest(line)) handle(fakes->helper, *request);
    });
    fakes->loop.runPosted();
    for (const auto& message : fakes->sent) {
        auto line = serializeLine(message);
        if (!line) continue;
        // Every line written is one JSON object ending in its only LF.
        if (line->find('\n') != line->size() - 1) std::abort();
        if (!parseRequest(std::string_view(*line).substr(0, line->size() - 1))) std::abort();
    }
    return 0;
}
