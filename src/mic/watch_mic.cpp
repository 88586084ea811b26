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
    if (!on) {
        mic.activity.reset();
        return true;
    }
    // An application in the background may be put in App Nap, which delays
    // and coalesces its timers: the pushes would come late and in bursts.
    if (!mic.activity) mic.activity = helper.platform.system.beginActivity("Watching which processes use the microphone");
    micTick(helper);
    mic.micTimer = helper.platform.loop.scheduleRepeating(kMicPollInterval, [&helper] { micTick(helper); });
    return true;
}

}  // namespace nh
