#include "core/hello.h"

#include "core/handlers.h"
#include "mic/mic_watch_available.h"

namespace nh {

json::object helloResult(bool micWatch) {
    json::object result;
    result.reserve(2);
    result.emplace("version", 1);
    result.emplace("micWatch", micWatch);
    return result;
}

void handleHello(Helper& helper, const json::object&, const Replier& replier) {
    replier.reply(helloResult(micWatchAvailable(helper.platform.system)));
}

}  // namespace nh
