#pragma once

#include "core/json.h"
#include "core/output.h"

#include <span>
#include <string>
#include <string_view>

namespace nh {

// Binds request types to handlers. The table itself is the composition
// root's; core only looks a request up in it.

// Handles one request of a type; sends exactly one reply through `replier`,
// now or (for a permission request) later on the main thread.
template <class Context>
using Handler = void (*)(Context& context, const json::object& request, const Replier& replier);

template <class Context>
struct Route {
    std::string_view type;
    Handler<Context> handler;
};

// Answers one request: takes its "id" (null when missing), finds its "type"
// in `routes` by exact comparison, in order, and runs that handler, or
// answers "unknown-type". `idText`: the id's number as written, when the
// reply must echo that text (see Request::idText).
template <class Context>
void route(std::span<const Route<Context>> routes, Context& context, Output& output, const json::object& request,
           std::string_view idText = {}) {
    const json::value* id = request.if_contains("id");
    const Replier replier(output, RequestId{id ? *id : json::value(nullptr), std::string(idText)});
    const json::value* type = request.if_contains("type");
    if (type && type->is_string()) {
        const std::string_view name = type->get_string();
        for (const Route<Context>& candidate : routes) {
            if (candidate.type == name) {
                candidate.handler(context, request, replier);
                return;
            }
        }
    }
    replier.replyError(ErrorCode::unknownType);
}

}  // namespace nh
