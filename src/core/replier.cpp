#include "core/replier.h"

namespace nh {

void Replier::reply(json::value result) const {
    json::object message;
    message.reserve(2);
    message.emplace("id", id_);
    message.emplace("result", std::move(result));
    (*send_)(message);
}

void Replier::replyError(std::string_view code) const {
    json::object message;
    message.reserve(2);
    message.emplace("id", id_);
    message.emplace("error", code);
    (*send_)(message);
}

}  // namespace nh
