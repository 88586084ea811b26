#pragma once

#include "platform/sim/calendar/ics_time.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace nh::sim {

// Reading an iCalendar text with libical: the one way the calendar store's
// files, of events and of tasks alike, become libical's tree.
//
// libical does not survive an allocation that fails: it goes on with the
// null it got (a crash in its value parser) or finds its stack of open
// components out of step and asserts (the process aborts, its message lost
// in the /dev/null that standard error leads to while libical runs). So it
// is never entered unless what its parse will take at its peak can be had:
// that much address space is mapped first (untouched, so it costs no memory)
// and given back at once, and when it cannot be, the parse is not made.

// The most address space that libical's parse of `text` can take at its
// peak, tree and working memory together, worked out from the text in one
// pass over it without parsing it: what each content line makes (a property,
// its parameters and value, and a copy of each property for every further
// value of a property of several values; a component for BEGIN; a recurrence
// rule's fixed arrays of several kilobytes for an RRULE), measured for each
// kind of line and rounded up. A text whose parse needs more than any
// process gets (a line of a hundred thousand parameters and as many values,
// each value copying all of them) gives a figure past kMaxIcsParseBytes.
std::uint64_t icsParsePeakBytes(std::string_view text);

// A text whose parse would take more than this (icsParsePeakBytes) is not
// parsed at all, however much memory is left: more than a 16 MiB file of the
// densest content a calendar holds takes.
inline constexpr std::uint64_t kMaxIcsParseBytes = std::uint64_t{4} << 30;

// Whether `bytes` more of address space, and of memory the system would
// commit, can be had now: that much is mapped, never touched, and given back
// at once. Under a limit of address space (RLIMIT_AS) this is exactly
// whether allocations of that much can succeed now.
bool addressSpaceAvailable(std::uint64_t bytes);

// What the line reader has handed to libical so far in this process: the
// bytes of the texts it read (each once) and the bytes it looked at to find
// the ends of their lines (each once too). Tests and benchmarks read it: the
// time of a parse is linear in these, whatever the length of a line.
struct IcsReading {
    std::uint64_t bytesHanded = 0;
    std::uint64_t bytesScanned = 0;
};
IcsReading icsReadingSoFar();

// What parseIcsText gives: libical's tree, or none when the text is no
// iCalendar text (libical finds no component) or, with `tooCostly`, when
// parsing it would take more than kMaxIcsParseBytes.
struct ParsedIcsText {
    std::unique_ptr<icalcomponent, ComponentFree> root;
    bool tooCostly = false;
};

// `text` parsed by libical, in time linear in its length (its longest line
// included), NUL bytes read as U+FFFD. Throws std::bad_alloc, without
// entering libical, when the address space its parse can take at its peak
// (icsParsePeakBytes) is not to be had now: the request that reads the file
// is answered "no-memory", and a later one may find the room.
ParsedIcsText parseIcsText(std::string_view text);

}  // namespace nh::sim
