#include "core/args.h"
#include "mic/mic_handlers.h"
#include "mic/watch_mic.h"

namespace nh {

void handleMicWatch(Helper& helper, const json::object& request, const Replier& replier) {
    const bool on = readBoolean(request, "on").value_or(false);
    replier.reply(watchMic(helper, on));
}

}  // namespace nh
