#include "platform/platform.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_accessibility.h"
#include "platform/sim/sim_bundles.h"
#include "platform/sim/sim_colors.h"
#include "platform/sim/sim_event_store.h"
#include "platform/sim/sim_images.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_workspace.h"
#include "platform/sim/task_queue_loop.h"
#include "platform/sim/world.h"

namespace nh {

Platform& nativePlatform() {
    static const sim::World world = sim::World::fromEnvironment();
    static sim::TaskQueueLoop loop;
    static sim::SimSystem system(world);
    static sim::SimEventStore store(world, loop);
    static sim::SimBundles bundles(world);
    static sim::SimAudio audio(world);
    static sim::SimWorkspace workspace(world);
    static sim::SimImages images(world);
    static sim::SimAccessibility accessibility(world);
    static sim::SimColors colors;
    static Platform platform{loop, system, store, bundles, audio, workspace, images, accessibility, colors};
    return platform;
}

}  // namespace nh
