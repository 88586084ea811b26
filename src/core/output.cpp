#include "core/output.h"

#include "base/files.h"
#include "base/utf8.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace nh {

std::string_view errorCodeText(ErrorCode code) {
    switch (code) {
    case ErrorCode::unknownType:
        return "unknown-type";
    case ErrorCode::noAccess:
        return "no-access";
    case ErrorCode::badRange:
        return "bad-range";
    case ErrorCode::noIcon:
        return "no-icon";
    case ErrorCode::badPath:
        return "bad-path";
    case ErrorCode::tooLarge:
        return "too-large";
    case ErrorCode::noMemory:
        return "no-memory";
    }
    return "unknown-type";
}

std::string_view pushName(Push push) {
    switch (push) {
    case Push::calendarChanged:
        return "calendar.changed";
    case Push::micChanged:
        return "mic.changed";
    }
    return "";
}

void LineBuffer::grow(std::size_t used) {
    const std::size_t capacity = capacity_ ? capacity_ * 2 : 4096;
    std::unique_ptr<char[]> data(new char[capacity]);  // left uninitialised: it is written before it is read
    if (used) std::memcpy(data.get(), data_.get(), used);
    data_ = std::move(data);
    capacity_ = capacity;
}

std::optional<std::string_view> LineBuffer::serialize(const json::object& message) {
    if (capacity_ > kKeptCapacity) {
        data_.reset();
        capacity_ = 0;
    }
    json::serializer writer;
    writer.reset(&message);
    std::size_t used = 0;
    for (;;) {
        // One byte is always left for the LF.
        if (capacity_ - used < 2) grow(used);
        used += writer.read(data_.get() + used, capacity_ - used - 1).size();
        if (writer.done()) break;
    }
    const std::string_view text(data_.get(), used);
    if (!isValidUtf8(text)) return std::nullopt;
    data_[used] = '\n';
    return std::string_view(data_.get(), used + 1);
}

std::optional<std::string> serializeLine(const json::object& message) {
    LineBuffer buffer;
    auto line = buffer.serialize(message);
    if (!line) return std::nullopt;
    return std::string(*line);
}

void Output::send(const json::object& message) {
    if (auto line = messages_.serialize(message)) writeLine(*line);
}

void Output::reply(const RequestId& id, json::value result) {
    if (!id.numberText.empty()) {
        replyWith(id, [&result](JsonWriter& out) { out.value(result); });
        return;
    }
    json::object message;
    message.reserve(2);
    message.emplace("id", id.value);
    message.emplace("result", std::move(result));
    send(message);
}

void Output::replyError(const RequestId& id, ErrorCode code) {
    if (!id.numberText.empty()) {
        // Written like replyWith, with "error" for "result".
        std::string line;
        JsonWriter out(line);
        out.beginObject();
        out.key("id");
        out.numberText(id.numberText);
        out.key("error");
        out.string(errorCodeText(code));
        out.endObject();
        line.push_back('\n');
        writeLine(line);
        return;
    }
    json::object message;
    message.reserve(2);
    message.emplace("id", id.value);
    message.emplace("error", errorCodeText(code));
    send(message);
}

void Output::replyWith(const RequestId& id, const std::function<void(JsonWriter&)>& writeResult,
                       std::size_t sizeHint) {
    // Kept from reply to reply, but a buffer grown past 1 MiB for one large
    // reply is given back after it.
    std::string& line = written_;
    line.clear();
    line.reserve(sizeHint);
    JsonWriter out(line);
    out.beginObject();
    out.key("id");
    if (id.numberText.empty())
        out.value(id.value);
    else
        out.numberText(id.numberText);
    out.key("result");
    writeResult(out);
    if (!out.abandoned()) {
        out.endObject();
        line.push_back('\n');
        if (isValidUtf8(line)) writeLine(line);
    }
    if (line.capacity() > (1u << 20)) std::string().swap(line);
}

void Output::push(Push name, json::object members) {
    json::object message;
    message.reserve(1 + members.size());
    message.emplace("push", pushName(name));
    for (auto& member : members) message.emplace(member.key(), std::move(member.value()));
    send(message);
}

namespace {

// The host has gone: the process ends without running static destructors.
[[noreturn]] void endProcess() {
    finishFileReplacements();  // no new file half-way to its rename is left behind
    ::_exit(0);
}

}  // namespace

void StdoutOutput::writeLine(std::string_view line) {
    // Every message is written from the main thread, so nothing else is
    // half-way through a line of its own when the process ends here.
    if (!nh::writeLine(STDOUT_FILENO, line)) endProcess();
}

void StdoutOutput::endIfClosed() {
    if (outputClosed(STDOUT_FILENO)) endProcess();
}

bool writeLine(int fd, std::string_view line) {
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool outputClosed(int fd) {
    // POLLOUT, for macOS reports a hang-up only for a descriptor watched for
    // something; a pipe whose reader is gone gives POLLERR on Linux and
    // POLLHUP on macOS.
    pollfd out{fd, POLLOUT, 0};
    return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL));
}

}  // namespace nh
