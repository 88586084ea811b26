#pragma once

#include "platform/bundles.h"
#include "platform/colors.h"
#include "platform/event_store.h"
#include "platform/main_loop.h"
#include "platform/system.h"

namespace nh {

// The platform services the helper runs on, one seam each.
struct Platform {
    MainLoop& loop;
    System& system;
    EventStore& store;
    Bundles& bundles;
    Colors& colors;
};

// The running platform, made on first use and kept for the life of the
// process. Each backend (the build picks one) defines it.
Platform& nativePlatform();

}  // namespace nh
