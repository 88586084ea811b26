#include "mic/watch_mic.h"

#include "mic/mic_tick.h"
#include "mic/mic_watch_available.h"

namespace nh {

bool watchMic(Helper& helper, bool on) {
    if (!micWatchAvailable(helper.platform.system)) return false;
    MicState& mic = helper.mic;
    if (mic.micTimer) {
        helper.platform.loop.cancel(*mic.micTimer);
        mic.micTimer.reset();
    }
    mic.lastMic.reset();
    if (!on) return true;
    micTick(helper);
    mic.micTimer = helper.platform.loop.scheduleRepeating(kMicPollInterval, [&helper] { micTick(helper); });
    return true;
}

}  // namespace nh
