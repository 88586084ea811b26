#pragma once

#include "core/helper.h"
#include "core/replier.h"

#include <span>
#include <string_view>

namespace nh {

// Handles one request of a type; sends exactly one reply through `replier`,
// now or (for a permission request) later on the main thread.
using Handler = void (*)(Helper& helper, const json::object& request, const Replier& replier);

struct Route {
    std::string_view type;
    Handler handler;
};

// The request types, in the order the dispatcher tests them.
std::span<const Route> routes();

// Answers one request: takes its "id" (null when missing), finds its "type"
// by exact comparison and runs that handler, or answers "unknown-type".
// `idText`: the id's number as written, when the reply must echo that text
// (see Request::idText).
void handle(Helper& helper, const json::object& request, std::string_view idText = {});

}  // namespace nh
