#include "mic/handlers.h"

#include "core/args.h"

namespace nh::mic {

void handleWatch(Watcher& watcher, const json::object& request, const Replier& replier) {
    const bool on = readBoolean(request, "on").value_or(false);
    replier.reply(watcher.watch(on));
}

void handleActive(InputWatcher& watcher, const json::object& request, const Replier& replier) {
    const bool on = readBoolean(request, "on").value_or(false);
    replier.reply(watcher.watch(on));
}

}  // namespace nh::mic
