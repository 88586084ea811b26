// The real limit of a JSON-lines helper: one thread that parses each line with
// Boost.JSON, builds the "hello" reply with the request's id and serialises
// it, all the replies of one read written in one write.
#include <boost/json.hpp>

#include <cstring>
#include <string>
#include <unistd.h>

namespace json = boost::json;

int main() {
    static char buffer[1 << 20];
    std::string pending;  // a line cut by the end of a read
    std::string out;
    json::parser parser;
    json::serializer serializer;
    char chunk[4096];
    const auto answer = [&](std::string_view line) {
        json::error_code ec;
        parser.reset();
        parser.write(line.data(), line.size(), ec);
        if (ec) return;
        const json::value request = parser.release();
        if (!request.is_object()) return;
        json::object reply;
        const json::value* id = request.get_object().if_contains("id");
        reply.emplace("id", id ? *id : json::value(nullptr));
        reply.emplace("result", json::object{{"version", 1}, {"micWatch", true}});
        const json::value message(std::move(reply));
        serializer.reset(&message);
        while (!serializer.done()) {
            const auto part = serializer.read(chunk, sizeof chunk);
            out.append(part.data(), part.size());
        }
        out.push_back('\n');
    };
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        out.clear();
        std::string_view bytes(buffer, static_cast<std::size_t>(n));
        for (const char* lf; (lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size())));) {
            const auto len = static_cast<std::size_t>(lf - bytes.data());
            if (pending.empty()) {
                answer(bytes.substr(0, len));
            } else {
                pending.append(bytes.substr(0, len));
                answer(pending);
                pending.clear();
            }
            bytes.remove_prefix(len + 1);
        }
        pending.append(bytes);
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t w = write(1, out.data() + done, out.size() - done);
            if (w <= 0) return 0;
            done += static_cast<std::size_t>(w);
        }
    }
}
