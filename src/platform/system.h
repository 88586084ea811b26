#pragma once

#include "platform/os_version.h"

#include <memory>
#include <string_view>

namespace nh {

// An activity that the process has declared to the system; it ends when
// destroyed.
class ProcessActivity {
public:
    virtual ~ProcessActivity() = default;
};

// The operating system itself.
class System {
public:
    virtual ~System() = default;

    // The running system's version.
    virtual OsVersion osVersion() = 0;

    // Gives up every user-interface presence: no Dock icon, no menu bar, no
    // windows, never the active application.
    virtual void prohibitActivation() = 0;

    // Declares ongoing work that the system must not defer while the returned
    // activity lasts: a background application's timers may otherwise be
    // delayed and coalesced (App Nap). Idle sleep of the machine stays
    // allowed. `reason` is shown in the system's diagnostics.
    virtual std::unique_ptr<ProcessActivity> beginActivity(std::string_view reason) = 0;
};

}  // namespace nh
