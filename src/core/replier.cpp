#include "core/replier.h"

#include "core/utf8.h"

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

void Replier::replyWith(const std::function<void(JsonWriter&)>& writeResult, std::size_t sizeHint) const {
    // Kept from reply to reply (main thread only), but a buffer grown past
    // 1 MiB for one large reply is given back after it.
    static std::string line;
    line.clear();
    line.reserve(sizeHint);
    JsonWriter out(line);
    out.beginObject();
    out.key("id");
    out.value(id_);
    out.key("result");
    writeResult(out);
    out.endObject();
    line.push_back('\n');
    if (isValidUtf8(line)) (*sendLine_)(line);
    if (line.capacity() > (1u << 20)) std::string().swap(line);
}

}  // namespace nh
