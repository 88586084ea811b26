#pragma once

#include "platform/sim/pixels.h"

#include <memory>

namespace nh::sim {

// The generic application icon, drawn by the simulation itself once: a grey
// rounded square with a white ring on a transparent ground, 256 × 256.
std::shared_ptr<const Pixels> genericIcon();

}  // namespace nh::sim
