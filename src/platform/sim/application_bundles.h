#pragma once

#include "platform/sim/world.h"

#include <string>
#include <vector>

namespace nh::sim {

// The simulated paths of the application bundles installed in the world:
// every folder whose name ends with ".app" under /Applications, in nested
// folders and inside other bundles too, sorted in byte order. Symbolic links
// are neither listed nor followed.
std::vector<std::string> applicationBundles(const World& world);

}  // namespace nh::sim
