#pragma once

#include "platform/accessibility.h"
#include "platform/audio.h"
#include "platform/bundles.h"
#include "platform/colors.h"
#include "platform/event_store.h"
#include "platform/images.h"
#include "platform/main_loop.h"
#include "platform/system.h"
#include "platform/workspace.h"

namespace nh {

// The platform services the helper runs on, one seam each.
struct Platform {
    MainLoop& loop;
    System& system;
    EventStore& store;
    Bundles& bundles;
    Audio& audio;
    Workspace& workspace;
    Images& images;
    Accessibility& accessibility;
    Colors& colors;
};

// The running platform, made on first use and kept for the life of the
// process. Each backend (the build picks one) defines it.
Platform& nativePlatform();

}  // namespace nh
