#pragma once

#include "core/json.h"
#include "core/json_writer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// The one way out to the host: every reply and push is written through an
// Output, one line each, from the main thread only.

// The error codes of replies, each named here once.
enum class ErrorCode { unknownType, noAccess, badRange, noIcon, badPath, tooLarge, noMemory };

// The code as the wire spells it: "unknown-type", "no-access", "bad-range",
// "no-icon", "bad-path", "too-large", "no-memory".
std::string_view errorCodeText(ErrorCode code);

// The pushes, each named here once.
enum class Push { calendarChanged, micChanged };

// The push as the wire spells it: "calendar.changed", "mic.changed".
std::string_view pushName(Push push);

// What a reply echoes of its request's "id".
struct RequestId {
    json::value value;  // null when the request has none
    // The id's number exactly as the request wrote it, written in place of
    // `value`; empty to write `value` (see Request::idText).
    std::string numberText;
};

// Serialises messages into one buffer that is kept from message to message,
// so that sending allocates nothing once the buffer has grown to the size of
// the usual message.
class LineBuffer {
public:
    // The message as one compact JSON line ending in exactly one LF, or none
    // when the text is not well-formed UTF-8 (a text from the platform with
    // ill-formed bytes). Non-ASCII characters stay raw UTF-8; line feeds
    // inside texts are escaped, so a message never spans two lines. The view
    // is valid until the next call.
    std::optional<std::string_view> serialize(const json::object& message);

private:
    // Kept between messages; a larger buffer grown for one big message (an
    // icon, a long event list) is given back after it.
    static constexpr std::size_t kKeptCapacity = 1 << 20;

    void grow(std::size_t used);

    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// The same line as a string of its own.
std::optional<std::string> serializeLine(const json::object& message);

// Writes replies and pushes as lines. It owns the buffers the lines are
// built in; where the lines go is its subclass's: standard output in the
// product (StdoutOutput), a record in tests. A message whose text is not
// well-formed UTF-8 is not written at all.
class Output {
public:
    virtual ~Output() = default;

    // {"id": id, "result": result}
    void reply(const RequestId& id, json::value result);
    // {"id": id, "result": ...} with the result written by `writeResult`
    // straight into the line. `sizeHint`: the expected length, reserved at
    // once so that a large reply is not copied as it grows (pages not written
    // cost nothing). Nothing is sent when `writeResult` abandons the writer
    // (JsonWriter::abandon): the handler answers otherwise.
    void replyWith(const RequestId& id, const std::function<void(JsonWriter&)>& writeResult,
                   std::size_t sizeHint = 0);
    // {"id": id, "error": code}
    void replyError(const RequestId& id, ErrorCode code);
    // {"push": name, ...members}
    void push(Push name, json::object members = {});

    // Ends the process when the host can read nothing any more. Work that
    // repeats without writing calls it, so that it stops once nobody can hear
    // it; everything else finds out at its next write.
    virtual void endIfClosed() = 0;

protected:
    // Writes one line: compact JSON text, well-formed UTF-8, ending in its
    // only LF.
    virtual void writeLine(std::string_view line) = 0;

private:
    void send(const json::object& message);

    LineBuffer messages_;
    std::string written_;  // the line of replyWith, kept from reply to reply
};

// Standard output. When a write fails because the host has closed it, the
// process ends with status 0: no message can reach the host any more.
class StdoutOutput final : public Output {
public:
    void endIfClosed() override;

protected:
    void writeLine(std::string_view line) override;
};

// The ways of answering one request, bound to its id. Copyable, so that a
// reply that is sent later (after a permission prompt) keeps its id until
// then; the output outlives every replier.
class Replier {
public:
    Replier(Output& output, RequestId id) : output_(&output), id_(std::move(id)) {}

    void reply(json::value result) const { output_->reply(id_, std::move(result)); }
    void replyWith(const std::function<void(JsonWriter&)>& writeResult, std::size_t sizeHint = 0) const {
        output_->replyWith(id_, writeResult, sizeHint);
    }
    void replyError(ErrorCode code) const { output_->replyError(id_, code); }

    const json::value& id() const { return id_.value; }

private:
    Output* output_;
    RequestId id_;
};

// Writes all of `line` to `fd`: one write in the normal case, continued after
// a partial write, retried on EINTR, and waiting for room when the host has
// made the descriptor non-blocking. False when the descriptor fails: the host
// has closed its end (EPIPE; SIGPIPE must be ignored) or the output is broken
// otherwise. Part of the line may have been written then.
bool writeLine(int fd, std::string_view line);

// Whether the output `fd` can carry nothing any more: the host has closed its
// end of the pipe or socket, the terminal has hung up, or `fd` is not open.
// Never waits; false for an output that is only full.
bool outputClosed(int fd);

}  // namespace nh
