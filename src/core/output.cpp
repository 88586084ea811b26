#include "core/output.h"

#include "base/files.h"
#include "base/utf8.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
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
    case ErrorCode::timedOut:
        return "timed-out";
    }
    return "unknown-type";
}

std::string_view pushName(Push push) {
    switch (push) {
    case Push::calendarChanged:
        return "calendar.changed";
    case Push::micChanged:
        return "mic.changed";
    case Push::micActive:
        return "mic.active";
    }
    return "";
}

std::optional<std::string> serializeLine(const json::object& message) {
    std::string line;
    JsonWriter out(line);
    out.value(message);
    if (!isValidUtf8(line)) return std::nullopt;
    line.push_back('\n');
    return line;
}

template <class WriteBody>
void Output::message(const WriteBody& writeBody) {
    const std::size_t start = pending_.size();
    // A message that is not finished (abandoned, or its writing ended by
    // std::bad_alloc, its LF included, on its way to the router or the task's
    // guard) leaves nothing behind: the lines held before it stay whole, and
    // the next message starts a line of its own.
    struct Unfinished {
        std::string& pending;
        JsonWriter& writer;
        std::size_t start;
        bool done = false;
        ~Unfinished() {
            if (done) return;
            pending.resize(start);
            writer.restart();
        }
    } unfinished{pending_, writer_, start};
    writeBody(writer_);
    if (writer_.abandoned()) return;
    if (!isValidUtf8(std::string_view(pending_).substr(start))) return;
    pending_.push_back('\n');
    unfinished.done = true;
    if (!holding_ || pending_.size() >= kHeldBytes) {
        flush();
        return;
    }
    if (start == 0) heldSince_ = Clock::now();
}

template <class WriteValue>
void Output::envelope(const RequestId& id, std::string_view key, const WriteValue& writeValue) {
    message([&](JsonWriter& out) {
        out.beginObject();
        out.key("id");
        if (id.numberText.empty())
            out.value(id.value);
        else
            out.numberText(id.numberText);
        out.key(key);
        writeValue(out);
        if (out.abandoned()) return;
        out.endObject();
    });
}

void Output::reply(const RequestId& id, const json::value& result) {
    envelope(id, "result", [&result](JsonWriter& out) { out.value(result); });
}

void Output::replyWith(const RequestId& id, const std::function<void(JsonWriter&)>& writeResult,
                       std::size_t sizeHint) {
    if (sizeHint) pending_.reserve(pending_.size() + sizeHint);
    envelope(id, "result", writeResult);
}

void Output::replyError(const RequestId& id, ErrorCode code) {
    envelope(id, "error", [code](JsonWriter& out) { out.string(errorCodeText(code)); });
}

void Output::push(Push name, const json::object& members) {
    message([&](JsonWriter& out) {
        out.beginObject();
        out.key("push");
        out.string(pushName(name));
        for (const auto& member : members) {
            out.key(member.key());
            out.value(member.value());
        }
        out.endObject();
    });
}

void Output::flush() {
    // A subclass's writeLines() may let the main loop send another message
    // (a test's output does): that one is added to pending_ and written by
    // the loop below, after the lines before it.
    if (inWrite_) return;
    inWrite_ = true;
    while (!pending_.empty()) {
        writing_.swap(pending_);
        writeLines(writing_);
        writing_.clear();
        if (writing_.capacity() > kKeptCapacity) std::string().swap(writing_);
    }
    if (pending_.capacity() > kKeptCapacity) std::string().swap(pending_);
    inWrite_ = false;
}

void Output::flushIfDue() {
    if (!pending_.empty() && Clock::now() - heldSince_ >= heldTime_) flush();
}

void Output::writeHeld() {
    holding_ = false;
    flush();
}

namespace {

// About the bytes `value` holds: its texts and a slot for each value.
std::size_t valueBytes(const json::value& value) {
    constexpr std::size_t kSlot = sizeof(json::value);
    switch (value.kind()) {
    case json::kind::string:
        return kSlot + value.get_string().size();
    case json::kind::array: {
        std::size_t bytes = kSlot;
        for (const json::value& element : value.get_array()) bytes += valueBytes(element);
        return bytes;
    }
    case json::kind::object: {
        std::size_t bytes = kSlot;
        for (const auto& member : value.get_object()) bytes += kSlot + member.key().size() + valueBytes(member.value());
        return bytes;
    }
    default:
        return kSlot;
    }
}

}  // namespace

std::size_t Replier::idBytes() const { return valueBytes(id_.value) + id_.numberText.size(); }

void StdoutOutput::writeLines(std::string_view lines) {
    // Every message is written from the main thread, so nothing else is
    // half-way through a line of its own when the process ends here.
    if (!nh::writeLine(STDOUT_FILENO, lines)) endProcess();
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

bool outputClosedAfterPoll(short revents, OutputKind kind) {
    switch (kind) {
    case OutputKind::notOpen:
        return true;
    case OutputKind::channel:
        return (revents & (POLLERR | POLLHUP)) != 0;
    case OutputKind::other:
        return false;
    }
    return false;
}

bool outputClosed(int fd) {
    // POLLOUT, for macOS reports a hang-up only for a descriptor watched for
    // something.
    pollfd out{fd, POLLOUT, 0};
    if (::poll(&out, 1, 0) <= 0 || !(out.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    // Only now is it worth asking what the descriptor is; fstat() fails
    // exactly when it is not open.
    struct stat status {};
    OutputKind kind = OutputKind::other;
    if (::fstat(fd, &status) != 0)
        kind = errno == EBADF ? OutputKind::notOpen : OutputKind::other;
    else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode))
        kind = OutputKind::channel;
    return outputClosedAfterPoll(out.revents, kind);
}

}  // namespace nh
