#pragma once

#include "core/json_writer.h"
#include "core/message.h"

#include <string>
#include <string_view>

namespace nh {

// The two ways of answering one request, bound to its id. Copyable, so that a
// reply that is sent later (after a permission prompt) keeps its id until then.
class Replier {
public:
    // `idText`: the id's number as the request wrote it, written in place of
    // `id` (see Request::idText); empty to write `id`.
    Replier(const Sender& send, const LineSender& sendLine, json::value id, std::string idText = {})
        : send_(&send), sendLine_(&sendLine), id_(std::move(id)), idText_(std::move(idText)) {}

    // {"id": id, "result": result}
    void reply(json::value result) const;
    // {"id": id, "result": ...} with the result written by `writeResult`
    // straight into the line; dropped whole when a text in it is not
    // well-formed UTF-8. `sizeHint`: the expected length, reserved at once so
    // that a large reply is not copied as it grows (pages not written cost
    // nothing).
    void replyWith(const std::function<void(JsonWriter&)>& writeResult, std::size_t sizeHint = 0) const;
    // {"id": id, "error": code}
    void replyError(std::string_view code) const;

    const json::value& id() const { return id_; }

private:
    const Sender* send_;
    const LineSender* sendLine_;
    json::value id_;
    std::string idText_;
};

}  // namespace nh
