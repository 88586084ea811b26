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

#include <malloc.h>

namespace nh {

Platform& nativePlatform() {
    // glibc gives every thread that allocates a heap of its own, each with
    // 64 MiB of address space reserved: under a limit of address space
    // (RLIMIT_AS) the reader's and the watchers' heaps would take the room
    // that the calendar store's parses check for (ics_parse.h). The helper's
    // threads but the main one allocate little: they share its heap.
    static const bool oneHeap = ::mallopt(M_ARENA_MAX, 1) == 1;
    (void)oneHeap;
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
