#pragma once

#include "platform/os_version.h"

namespace nh {

// The operating system itself.
class System {
public:
    virtual ~System() = default;

    // The running system's version.
    virtual OsVersion osVersion() = 0;

    // Gives up every user-interface presence: no Dock icon, no menu bar, no
    // windows, never the active application.
    virtual void prohibitActivation() = 0;
};

}  // namespace nh
