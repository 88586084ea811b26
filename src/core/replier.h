#pragma once

#include "core/message.h"

#include <string_view>

namespace nh {

// The two ways of answering one request, bound to its id. Copyable, so that a
// reply that is sent later (after a permission prompt) keeps its id until then.
class Replier {
public:
    Replier(const Sender& send, json::value id) : send_(&send), id_(std::move(id)) {}

    // {"id": id, "result": result}
    void reply(json::value result) const;
    // {"id": id, "error": code}
    void replyError(std::string_view code) const;

    const json::value& id() const { return id_; }

private:
    const Sender* send_;
    json::value id_;
};

}  // namespace nh
