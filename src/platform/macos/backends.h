#pragma once

// The macOS backend's seams, one per platform service, each made on first use
// and kept for the life of the process. Plain C++: the Objective-C lives in
// the .mm file of each seam.

#include "platform/accessibility.h"
#include "platform/audio.h"
#include "platform/bundles.h"
#include "platform/colors.h"
#include "platform/event_store.h"
#include "platform/images.h"
#include "platform/main_loop.h"
#include "platform/system.h"
#include "platform/workspace.h"

namespace nh::macos {

MainLoop& mainLoop();             // main_loop.mm: the main dispatch queue and run loop
System& operatingSystem();        // system.mm: NSProcessInfo, NSApplication
EventStore& eventStore();         // event_store.mm: EventKit
Colors& colors();                 // colors.mm: Core Graphics
Bundles& bundles();               // bundles.mm: NSBundle
Audio& audio();                   // audio.mm: Core Audio, libproc
Workspace& workspace();           // workspace.mm: NSWorkspace, NSFileManager
Images& images();                 // images.mm: NSImage, NSBitmapImageRep, NSGraphicsContext
Accessibility& accessibility();   // accessibility.mm: the Accessibility API

// system.mm: points standard error at /dev/null for the rest of the process.
// The frameworks share the process and may write there (NSLog, a window
// server that cannot be reached over SSH, ...), and the host must never read
// anything on it.
void discardStandardError();

}  // namespace nh::macos
