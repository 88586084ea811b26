#include "core/replier.h"

#include "base/utf8.h"

namespace nh {

void Replier::reply(json::value result) const {
    if (!idText_.empty()) {
        replyWith([&result](JsonWriter& out) { out.value(result); });
        return;
    }
    json::object message;
    message.reserve(2);
    message.emplace("id", id_);
    message.emplace("result", std::move(result));
    (*send_)(message);
}

void Replier::replyError(std::string_view code) const {
    if (!idText_.empty()) {
        // Written like replyWith, with "error" for "result".
        std::string line;
        JsonWriter out(line);
        out.beginObject();
        out.key("id");
        out.numberText(idText_);
        out.key("error");
        out.string(code);
        out.endObject();
        line.push_back('\n');
        (*sendLine_)(line);
        return;
    }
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
    if (idText_.empty())
        out.value(id_);
    else
        out.numberText(idText_);
    out.key("result");
    writeResult(out);
    out.endObject();
    line.push_back('\n');
    if (isValidUtf8(line)) (*sendLine_)(line);
    if (line.capacity() > (1u << 20)) std::string().swap(line);
}

}  // namespace nh
