#pragma once

#include "core/json.h"
#include "core/json_writer.h"
#include "platform/colors.h"
#include "platform/event_store.h"
#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nh::calendar {

// The records of calendars, events and their participants, and the texts
// they are made of.

// The colour text "#rrggbb" of a colour: its red, green and blue in sRGB,
// each times 255 truncated toward zero, in lower-case hexadecimal. None when
// there is no colour, it cannot be converted to sRGB, or it has fewer than
// three components. A finite component outside 0..1 is clamped into it, and a
// component that is not finite gives none, so the text is always exactly
// seven characters.
std::optional<std::string> colorHexText(Colors& colors, const Color* color);

// The calendar records {"id", "title", "account", "color"} of every event
// calendar, in the store's order. No access check: the caller makes it.
json::array calendarRecords(Platform& platform);
// The same records of `calendars` (the lists of reminders, say), in their order.
json::array calendarRecords(Platform& platform, std::span<const std::shared_ptr<const Calendar>> calendars);

// The e-mail address of a participant's URL: what follows "mailto:" (the
// scheme in any case), percent-decoded, its case kept and nothing cut off.
// None when there is no URL, its scheme is another, or the decoding fails (a
// "%" without two hexadecimal digits, or bytes that are not UTF-8).
std::optional<std::string> email(std::optional<std::string_view> url);

// The same address without a copy where nothing needs decoding: a view into
// `url`, or into `scratch` when it was decoded there.
std::optional<std::string_view> emailView(std::optional<std::string_view> url, std::string& scratch);

// The length of what follows "mailto:" in `url`, read as the address without
// decoding or checking it (decoding only shortens it); none when the URL is
// no mailto URL. For sizing replies at a fraction of the cost of emailView.
std::optional<std::size_t> undecodedEmailLength(std::optional<std::string_view> url);

// The participant status text: "pending", "accepted", "declined",
// "tentative", or "unknown" for every other value (delegated, completed and
// in process included).
std::string_view participantStatusText(ParticipantStatus status);

// The participant role text: "required", "optional", "chair",
// "nonParticipant", or "unknown" for every other value.
std::string_view participantRoleText(ParticipantRole role);

// The participant kind text: "person", "room", "resource", "group", or
// "unknown" for every other value.
std::string_view participantKindText(ParticipantType type);

// The event status text: "confirmed", "tentative", "cancelled", or "none"
// for every other value.
std::string_view eventStatusText(EventStatus status);

// The event availability text: "busy", "free", "tentative", "unavailable";
// none (null on the wire) where the calendar keeps no availability, and for
// every value the platform may add.
std::optional<std::string_view> eventAvailabilityText(EventAvailability availability);

// Writes the participant record {"name", "email", "status", "role", "kind",
// "me"}.
void writeParticipantRecord(JsonWriter& out, const Participant& participant);

// The length of the record writeParticipantRecord writes when none of its
// texts needs escaping and its address no percent-decoding (which shortens
// it).
std::size_t participantRecordSize(const Participant& participant);

// Writes the event record of fifteen members: "id", "externalId",
// "calendarId", "title", "start", "end", "allDay", "location", "url",
// "notes", "organizer", "attendees", "myStatus" (the answer of the first
// attendee who is the current user; the organizer does not count), "status"
// and "availability". No member is left out.
void writeEventRecord(JsonWriter& out, const Event& event);

// The length of the record writeEventRecord writes for `event` when none of
// its texts needs escaping (an escaped character takes two bytes or more),
// its dates are in years 0 to 9999 and no address needs percent-decoding (a
// decoded escape is two bytes shorter): the bytes of its texts and the fixed
// part, counted without writing or decoding anything, to size the reply.
std::size_t eventRecordSize(const Event& event);

// The bytes writeEventRecord writes for `event` at least, whatever its
// texts: eventRecordSize with each address as it is written, decoded.
std::size_t eventRecordLeastSize(const Event& event);

// The least sizes of participants' records, remembered by participant for
// events measured together: a store may hand the same participants to every
// occurrence of a series, and decoding and checking an address is most of
// what measuring a record costs. A participant is known by its address, so
// what is remembered holds while the participants asked about live (as long
// as their events): clear() it before they may be gone. A table of fixed
// size: a participant that another displaced is measured again.
class ParticipantSizes {
public:
    void clear() { entries_ = {}; }

private:
    friend std::size_t eventRecordLeastSize(const Event&, ParticipantSizes&);
    std::size_t leastSize(const Participant& participant);
    struct Entry {
        const Participant* participant = nullptr;
        std::size_t size = 0;
    };
    std::array<Entry, 64> entries_{};
};

// eventRecordLeastSize, with the participants' sizes remembered in `sizes`.
std::size_t eventRecordLeastSize(const Event& event, ParticipantSizes& sizes);

// Writes the array of the records of `events`, true, unless it would pass
// `maxBytes`: then the writer is abandoned (JsonWriter::abandon) right after
// the first record that takes the array, with its closing bracket, past
// `maxBytes`, and the answer is false. No record after it is built.
bool writeEventRecords(JsonWriter& out, std::span<const std::unique_ptr<const Event>> events, std::size_t maxBytes);

// The room to reserve for the array of the records of `events`: their sizes
// with the brackets and commas, and an eighth more, which leaves room for the
// escapes of ordinary texts (line breaks in notes) so that the text seldom
// has to grow (which doubles it), while the room is never much larger than
// the text.
std::size_t eventRecordsRoom(std::span<const std::unique_ptr<const Event>> events);

}  // namespace nh::calendar
