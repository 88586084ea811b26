#include "platform/platform.h"
#include "platform/sim/apps/accessibility.h"
#include "platform/sim/apps/bundles.h"
#include "platform/sim/apps/workspace.h"
#include "platform/sim/audio/audio.h"
#include "platform/sim/calendar/colors.h"
#include "platform/sim/calendar/event_store.h"
#include "platform/sim/images/images.h"
#include "platform/sim/system/main_loop.h"
#include "platform/sim/system/system.h"
#include "platform/sim/world/world.h"

namespace nh {

Platform& nativePlatform() {
    static const sim::World world = sim::World::fromEnvironment();
    static sim::SimMainLoop loop;
    static sim::SimSystem system(world);
    static sim::SimEventStore store(world, loop, system);
    static sim::SimBundles bundles(world);
    static sim::SimAudio audio(world, &loop);
    static sim::SimWorkspace workspace(world);
    static sim::SimImages images(world);
    static sim::SimAccessibility accessibility(world);
    static sim::SimColors colors;
    static Platform platform{loop, system, store, bundles, audio, workspace, images, accessibility, colors};
    return platform;
}

}  // namespace nh
