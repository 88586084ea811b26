#pragma once

#include "core/json.h"
#include "core/output.h"

#include <new>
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

// Whether handling a request asks the platform for anything (the calendar
// store, the audio system, bundles and images, window titles), and so may
// take long, or only reads what the helper holds. Replies held for a batch
// (Output::holdWrites) are written before a request that asks the platform,
// so that none waits behind a slow one.
enum class Reach { platform, helperOnly };

template <class Context>
struct Route {
    std::string_view type;
    Handler<Context> handler;
    Reach reach = Reach::platform;  // when in doubt, the replies before it leave first
};

// Answers "no-memory" to the request whose handling ran out of memory, when
// even that reply can be made; otherwise the request goes unanswered.
inline void replyOutOfMemory(Output& output, const json::value* id, std::string_view idText) {
    try {
        output.replyError(RequestId{id ? json::value(*id, json::storage_ptr()) : json::value(nullptr), std::string(idText)},
                          ErrorCode::noMemory);
    } catch (const std::bad_alloc&) {
    }
}

// Answers one request: takes its "id" (null when missing), finds its "type"
// in `routes` by exact comparison, in order, and runs that handler, or
// answers "unknown-type". `idText`: the id's number as written, when the
// reply must echo that text (see Request::idText). The replier holds a copy of
// the id in memory of its own, since the request's memory is its batch's and
// a reply may be sent after the batch is gone. A request whose handling runs
// out of memory is answered "no-memory" (see replyOutOfMemory).
template <class Context>
void route(std::span<const Route<Context>> routes, Context& context, Output& output, const json::object& request,
           std::string_view idText = {}) {
    const json::value* id = request.if_contains("id");
    // The one place where the helper catches an exception. Its own code
    // throws none, but allocation reports exhaustion only by throwing
    // std::bad_alloc (a reply or an image too large for the memory left, a
    // platform's container), and uncaught it would end the process with
    // every request queued behind this one. The handler's work is unwound
    // and dropped; every handler replies last, so one that ran out of memory
    // has not replied yet (a later reply, after a permission prompt, is set up
    // by its last call). A bad_alloc inside a noexcept function still ends the
    // process; the bounds each handler keeps make that unlikely.
    try {
        const Replier replier(output, RequestId{id ? json::value(*id, json::storage_ptr()) : json::value(nullptr),
                                                std::string(idText)});
        const json::value* type = request.if_contains("type");
        if (type && type->is_string()) {
            const std::string_view name = type->get_string();
            for (const Route<Context>& candidate : routes) {
                if (candidate.type == name) {
                    if (candidate.reach == Reach::platform) output.flush();
                    candidate.handler(context, request, replier);
                    return;
                }
            }
        }
        replier.replyError(ErrorCode::unknownType);
    } catch (const std::bad_alloc&) {
        replyOutOfMemory(output, id, idText);
    }
}

// Answers request `index` of the `count` that the reader handed over
// together (see route()). Their replies, and pushes sent meanwhile, are held
// and leave in one write when the last is answered; before that only when
// they pass Output::kHeldBytes, when a later request asks the platform, or
// when they have waited Output::kHeldTime. A lone request is answered at once.
template <class Context>
void routeInBatch(std::span<const Route<Context>> routes, Context& context, Output& output,
                  const json::object& request, std::string_view idText, std::size_t index, std::size_t count) {
    if (index == 0) output.holdWrites();
    route(routes, context, output, request, idText);
    if (index + 1 >= count)
        output.writeHeld();
    else
        output.flushIfDue();
}

}  // namespace nh
