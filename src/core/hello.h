#pragma once

#include "core/message.h"

namespace nh {

// {"version": 1, "micWatch": micWatch}
json::object helloResult(bool micWatch);

}  // namespace nh
