#pragma once

#include "core/helper.h"
#include "core/replier.h"

namespace nh {

// One handler for each request type; each reads its own arguments and replies.
void handleHello(Helper& helper, const json::object& request, const Replier& replier);

}  // namespace nh
