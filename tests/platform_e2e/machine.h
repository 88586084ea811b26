#pragma once

#include <optional>
#include <string>

namespace nh::e2e {

// What the test process can learn of the machine that the helper runs on.
// Built from machine_macos.cpp on macOS, where the helper runs on the real
// platform, and from machine_sim.cpp elsewhere, where it runs on the world
// that each test writes and these are none.

// The running macOS version ("14.2.1"), or none.
std::optional<std::string> runningMacOsVersion();

// Whether this process holds the Accessibility permission, or none. The
// helper that a test starts answers to the same responsible process, and so
// gets the same answer.
std::optional<bool> accessibilityTrusted();

}  // namespace nh::e2e
