#pragma once

#include "core/json.h"
#include "core/json_writer.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nh {

// The one way out to the host: every reply and push is written through an
// Output, one line each, from the main thread only.

// The error codes of replies, each named here once.
enum class ErrorCode { unknownType, noAccess, badRange, noIcon, badPath, tooLarge, noMemory, timedOut };

// The code as the wire spells it: "unknown-type", "no-access", "bad-range",
// "no-icon", "bad-path", "too-large", "no-memory", "timed-out".
std::string_view errorCodeText(ErrorCode code);

// The pushes, each named here once.
enum class Push { calendarChanged, micChanged, micActive };

// The push as the wire spells it: "calendar.changed", "mic.changed",
// "mic.active".
std::string_view pushName(Push push);

// What a reply echoes of its request's "id".
struct RequestId {
    json::value value;  // null when the request has none
    // The id's number exactly as the request wrote it, written in place of
    // `value`; empty to write `value` (see Request::idText).
    std::string numberText;
};

// The same line as a string of its own: the message as one compact JSON line
// ending in exactly one LF, or none when a text in it is not well-formed
// UTF-8. Non-ASCII characters stay raw UTF-8; line feeds inside texts are
// escaped, so a message never spans two lines.
std::optional<std::string> serializeLine(const json::object& message);

// Writes replies and pushes as lines. Every message is written into one
// buffer the output keeps, the same way (an envelope around a value written
// by a JsonWriter), and leaves through writeLines(); where the lines go is
// the subclass's: standard output in the product (StdoutOutput), a record in
// tests. A message whose text is not well-formed UTF-8 is not written at all.
//
// Unless writes are held, each message is written at once, in one write.
// While they are held (the requests of one batch, see holdWrites()), lines
// collect and leave together, in order, in one write.
class Output {
public:
    // Held lines are written once they pass this many bytes.
    static constexpr std::size_t kHeldBytes = 64 << 10;
    // Held lines wait at most this long between requests (flushIfDue()).
    static constexpr std::chrono::microseconds kHeldTime{100};
    // A buffer grown past this for one large message (an icon, a long event
    // list) is given back once the message is written; smaller ones are kept
    // from message to message, so that a usual message allocates nothing.
    static constexpr std::size_t kKeptCapacity = 1 << 20;

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    virtual ~Output() = default;

    // {"id": id, "result": result}
    void reply(const RequestId& id, const json::value& result);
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
    void push(Push name, const json::object& members = {});

    // From now on lines are held, until flush() or writeHeld(), or until they
    // pass kHeldBytes.
    void holdWrites() { holding_ = true; }
    // Writes what is held, in one write; the output goes on holding.
    void flush();
    // Writes what has been held for kHeldTime (or setHeldTime's) or longer.
    void flushIfDue();
    // How long a held line may wait; kHeldTime unless set. Tests of the other
    // rules set it long, so that a slow build never reaches it.
    void setHeldTime(std::chrono::microseconds time) { heldTime_ = time; }
    // Writes what is held and stops holding: every later message is written
    // at once again.
    void writeHeld();

    // Ends the process when the host can read nothing any more. Work that
    // repeats without writing calls it, so that it stops once nobody can hear
    // it; everything else finds out at its next write.
    virtual void endIfClosed() = 0;

protected:
    // Writes whole lines, one or more: compact JSON text, well-formed UTF-8,
    // each ending in its only LF.
    virtual void writeLines(std::string_view lines) = 0;

private:
    using Clock = std::chrono::steady_clock;

    // Every message, reply or push: writes it with `writeBody` at the end of
    // the buffer, drops it when it is abandoned or not well-formed UTF-8,
    // ends it with its LF, and writes it unless writes are held. Whatever
    // ends it part-way (std::bad_alloc, its LF's included) takes back all of
    // it: the buffer holds whole lines only.
    template <class WriteBody>
    void message(const WriteBody& writeBody);
    // {"id": id, "<key>": ...} with the value written by `writeValue`.
    template <class WriteValue>
    void envelope(const RequestId& id, std::string_view key, const WriteValue& writeValue);

    std::string pending_;  // lines not yet written
    std::string writing_;  // the lines being written, kept to be reused
    JsonWriter writer_{pending_};
    bool holding_ = false;
    bool inWrite_ = false;         // writeLines() is running
    Clock::time_point heldSince_;  // when the first held line was added
    std::chrono::microseconds heldTime_ = kHeldTime;
};

// Standard output. When a write fails because the host has closed it, the
// process ends with status 0: no message can reach the host any more.
class StdoutOutput final : public Output {
public:
    void endIfClosed() override;

protected:
    void writeLines(std::string_view lines) override;
};

// The ways of answering one request, bound to its id. Copyable, so that a
// reply that is sent later (after a permission prompt) keeps its id until
// then; the output outlives every replier.
class Replier {
public:
    Replier(Output& output, RequestId id) : output_(&output), id_(std::move(id)) {}

    void reply(const json::value& result) const { output_->reply(id_, result); }
    void replyWith(const std::function<void(JsonWriter&)>& writeResult, std::size_t sizeHint = 0) const {
        output_->replyWith(id_, writeResult, sizeHint);
    }
    void replyError(ErrorCode code) const { output_->replyError(id_, code); }

    const json::value& id() const { return id_.value; }
    // About the bytes this replier's copy of the id holds: what a reply
    // that waits (after a permission prompt) keeps until it is sent.
    std::size_t idBytes() const;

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

// What an output descriptor is, as far as its end goes.
enum class OutputKind {
    notOpen,  // no open descriptor of that number
    channel,  // a pipe, FIFO or socket: it ends when its peer goes
    other,    // a terminal, /dev/null, a file: closed only by its writes
};

// Whether an output of `kind` whose poll() for POLLOUT gave `revents` can
// carry nothing any more: it is not open, or it is a pipe or socket with a
// hang-up or an error (Linux gives a pipe whose reader is gone POLLERR, macOS
// POLLHUP). POLLNVAL alone never counts: Darwin's poll() gives it for
// character devices it cannot watch (terminals, /dev/null), which are open
// and writable; a descriptor that is really not open is `notOpen`.
bool outputClosedAfterPoll(short revents, OutputKind kind);

// Whether the output `fd` can carry nothing any more: the host has closed its
// end of the pipe or socket, or `fd` is not open (outputClosedAfterPoll). A
// terminal or /dev/null never is here; a write to a terminal that has hung up
// fails, and that ends the helper. Never waits; false for an output that is
// only full.
bool outputClosed(int fd);

}  // namespace nh
