#include "calendar/records.h"

#include "base/hex.h"
#include "base/uri.h"
#include "base/utf8.h"
#include "calendar/dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nh::calendar {

std::optional<std::string> colorHexText(Colors& colors, const Color* color) {
    if (!color) return std::nullopt;
    const std::unique_ptr<const Color> srgb = colors.convertToSrgb(*color);
    if (!srgb) return std::nullopt;
    const auto components = colors.components(*srgb);
    if (!components || components->size() < 3) return std::nullopt;
    std::string text(7, '#');
    for (std::size_t i = 0; i < 3; ++i) {
        const double c = (*components)[i];
        if (!std::isfinite(c)) return std::nullopt;
        const auto byte = static_cast<unsigned>(std::clamp(c, 0.0, 1.0) * 255.0);
        text[1 + 2 * i] = lowerHexDigit(byte >> 4);
        text[2 + 2 * i] = lowerHexDigit(byte);
    }
    return text;
}

json::array calendarRecords(Platform& platform) { return calendarRecords(platform, platform.store.calendars()); }

json::array calendarRecords(Platform& platform, std::span<const std::shared_ptr<const Calendar>> all) {
    json::array records;
    records.reserve(all.size());
    for (const auto& calendar : all) {
        json::object record(records.storage());
        record.reserve(4);
        record.emplace("id", calendar->identifier());
        record.emplace("title", calendar->title());
        record.emplace("account", calendar->sourceTitle().value_or(std::string_view()));
        record.emplace("color", textOrNull(colorHexText(platform.colors, calendar->color())));
        records.emplace_back(std::move(record));
    }
    return records;
}

std::optional<std::string_view> emailView(std::optional<std::string_view> url, std::string& scratch) {
    const auto rest = url ? mailtoAddressText(*url) : std::nullopt;
    if (!rest) return std::nullopt;
    if (rest->find('%') == std::string_view::npos) {
        if (!isValidUtf8(*rest)) return std::nullopt;
        return rest;
    }
    scratch.clear();
    if (!appendPercentDecoded(scratch, *rest) || !isValidUtf8(scratch)) return std::nullopt;
    return std::string_view(scratch);
}

std::optional<std::size_t> undecodedEmailLength(std::optional<std::string_view> url) {
    const auto rest = url ? mailtoAddressText(*url) : std::nullopt;
    if (!rest) return std::nullopt;
    return rest->size();
}

std::optional<std::string> email(std::optional<std::string_view> url) {
    std::string scratch;
    auto address = emailView(url, scratch);
    if (!address) return std::nullopt;
    return std::string(*address);
}

std::string_view participantStatusText(ParticipantStatus status) {
    switch (status) {
    case ParticipantStatus::pending:
        return "pending";
    case ParticipantStatus::accepted:
        return "accepted";
    case ParticipantStatus::declined:
        return "declined";
    case ParticipantStatus::tentative:
        return "tentative";
    default:
        return "unknown";
    }
}

std::string_view participantRoleText(ParticipantRole role) {
    switch (role) {
    case ParticipantRole::required:
        return "required";
    case ParticipantRole::optional:
        return "optional";
    case ParticipantRole::chair:
        return "chair";
    case ParticipantRole::nonParticipant:
        return "nonParticipant";
    default:
        return "unknown";
    }
}

std::string_view participantKindText(ParticipantType type) {
    switch (type) {
    case ParticipantType::person:
        return "person";
    case ParticipantType::room:
        return "room";
    case ParticipantType::resource:
        return "resource";
    case ParticipantType::group:
        return "group";
    default:
        return "unknown";
    }
}

std::string_view eventStatusText(EventStatus status) {
    switch (status) {
    case EventStatus::confirmed:
        return "confirmed";
    case EventStatus::tentative:
        return "tentative";
    case EventStatus::canceled:
        return "cancelled";
    default:
        return "none";
    }
}

std::optional<std::string_view> eventAvailabilityText(EventAvailability availability) {
    switch (availability) {
    case EventAvailability::busy:
        return "busy";
    case EventAvailability::free:
        return "free";
    case EventAvailability::tentative:
        return "tentative";
    case EventAvailability::unavailable:
        return "unavailable";
    default:
        return std::nullopt;
    }
}

void writeParticipantRecord(JsonWriter& out, const Participant& participant) {
    out.beginObject();
    out.key("name");
    out.stringOrNull(participant.name());
    out.key("email");
    thread_local std::string scratch;  // for the rare address that needs decoding
    out.stringOrNull(emailView(participant.url(), scratch));
    out.key("status");
    out.string(participantStatusText(participant.status()));
    out.key("role");
    out.string(participantRoleText(participant.role()));
    out.key("kind");
    out.string(participantKindText(participant.type()));
    out.key("me");
    out.boolean(participant.isCurrentUser());
    out.endObject();
}

namespace {

// The bytes of a participant record's fixed texts: its status, role and kind.
std::size_t participantTextsSize(const Participant& participant) {
    return participantStatusText(participant.status()).size() + participantRoleText(participant.role()).size() +
           participantKindText(participant.type()).size();
}

}  // namespace

std::size_t participantRecordSize(const Participant& participant) {
    // {"name":…,"email":…,"status":"…","me":…}
    constexpr std::size_t kFixed = std::string_view(R"({"name":,"email":,"status":"","role":"","kind":"","me":})").size();
    const auto name = participant.name();
    const auto email = undecodedEmailLength(participant.url());
    return kFixed + (name ? name->size() + 2 : 4) + (email ? *email + 2 : 4) + participantTextsSize(participant) +
           (participant.isCurrentUser() ? 4 : 5);
}

namespace {

// The bytes writeParticipantRecord writes at least: its address as it is
// written, decoded (escaping only lengthens its texts).
std::size_t participantRecordLeastSize(const Participant& participant) {
    constexpr std::size_t kFixed = std::string_view(R"({"name":,"email":,"status":"","role":"","kind":"","me":})").size();
    const auto name = participant.name();
    thread_local std::string scratch;  // for the rare address that needs decoding
    const auto email = emailView(participant.url(), scratch);
    return kFixed + (name ? name->size() + 2 : 4) + (email ? email->size() + 2 : 4) + participantTextsSize(participant) +
           (participant.isCurrentUser() ? 4 : 5);
}

}  // namespace

void writeEventRecord(JsonWriter& out, const Event& event) {
    out.beginObject();
    out.key("id");
    out.string(event.identifier().value_or(std::string_view()));
    out.key("externalId");
    out.stringOrNull(event.externalIdentifier());
    out.key("calendarId");
    const Calendar* calendar = event.calendar();
    out.string(calendar ? calendar->identifier() : std::string_view());
    out.key("title");
    out.string(event.title().value_or(std::string_view()));
    out.key("start");
    out.string(dateText(event.startDate()).view());
    out.key("end");
    out.string(dateText(event.endDate()).view());
    out.key("allDay");
    out.boolean(event.isAllDay());
    out.key("location");
    out.stringOrNull(event.location());
    out.key("url");
    out.stringOrNull(event.url());
    out.key("notes");
    out.stringOrNull(event.notes());
    out.key("organizer");
    if (const Participant* organizer = event.organizer())
        writeParticipantRecord(out, *organizer);
    else
        out.null();

    out.key("attendees");
    out.beginArray();
    const Participant* me = nullptr;
    for (std::size_t i = 0, count = event.attendeeCount(); i < count; ++i) {
        const Participant& attendee = event.attendee(i);
        writeParticipantRecord(out, attendee);
        if (!me && attendee.isCurrentUser()) me = &attendee;
    }
    out.endArray();
    out.key("myStatus");
    if (me)
        out.string(participantStatusText(me->status()));
    else
        out.null();
    out.key("status");
    out.string(eventStatusText(event.status()));
    out.key("availability");
    out.stringOrNull(eventAvailabilityText(event.availability()));
    out.endObject();
}

namespace {

// The length of an event's record with its participants' as `participantSize` gives them.
template <class ParticipantSize>
std::size_t recordSizeWith(const Event& event, ParticipantSize participantSize) {
    // Keys, quotes, colons, commas and brackets: everything but the values
    // that vary, each of which the lines below add.
    constexpr std::size_t kFixed =
        std::string_view(R"({"id":"","externalId":,"calendarId":"","title":"","start":"","end":"","allDay":,)"
                         R"("location":,"url":,"notes":,"organizer":,"attendees":[],"myStatus":,"status":"","availability":})")
            .size();
    // "2024-05-01T09:30:00Z": the shortest date text, that of every year from 0 to 9999.
    constexpr std::size_t kDateText = 20;
    auto text = [](std::optional<std::string_view> t) { return t ? t->size() : 0; };
    auto textOrNull = [](std::optional<std::string_view> t) { return t ? t->size() + 2 : 4; };
    const Calendar* calendar = event.calendar();
    std::size_t size = kFixed + text(event.identifier()) + textOrNull(event.externalIdentifier()) +
                       (calendar ? calendar->identifier().size() : 0) + text(event.title()) + 2 * kDateText +
                       (event.isAllDay() ? 4 : 5) + textOrNull(event.location()) + textOrNull(event.url()) +
                       textOrNull(event.notes()) + eventStatusText(event.status()).size() +
                       textOrNull(eventAvailabilityText(event.availability()));
    const Participant* organizer = event.organizer();
    size += organizer ? participantSize(*organizer) : 4;
    const Participant* me = nullptr;
    const std::size_t count = event.attendeeCount();
    for (std::size_t i = 0; i < count; ++i) {
        const Participant& attendee = event.attendee(i);
        size += participantSize(attendee);
        if (!me && attendee.isCurrentUser()) me = &attendee;
    }
    if (count > 1) size += count - 1;  // the commas between attendees
    size += me ? participantStatusText(me->status()).size() + 2 : 4;
    return size;
}

}  // namespace

std::size_t eventRecordSize(const Event& event) { return recordSizeWith(event, participantRecordSize); }

std::size_t eventRecordLeastSize(const Event& event) { return recordSizeWith(event, participantRecordLeastSize); }

std::size_t ParticipantSizes::leastSize(const Participant& participant) {
    const auto address = reinterpret_cast<std::uintptr_t>(&participant);
    Entry& e = entries_[(address / alignof(Participant)) % entries_.size()];
    if (e.participant != &participant) e = {&participant, participantRecordLeastSize(participant)};
    return e.size;
}

std::size_t eventRecordLeastSize(const Event& event, ParticipantSizes& sizes) {
    return recordSizeWith(event, [&sizes](const Participant& p) { return sizes.leastSize(p); });
}

bool writeEventRecords(JsonWriter& out, std::span<const std::unique_ptr<const Event>> events, std::size_t maxBytes) {
    const std::size_t start = out.size();
    out.beginArray();
    for (const auto& event : events) {
        writeEventRecord(out, *event);
        if (out.size() - start + 1 > maxBytes) {
            out.abandon();
            return false;
        }
    }
    out.endArray();
    return true;
}

std::size_t eventRecordsRoom(std::span<const std::unique_ptr<const Event>> events) {
    std::size_t size = events.empty() ? 2 : events.size() + 1;  // brackets and commas
    for (const auto& event : events) size += eventRecordSize(*event);
    return size + size / 8;
}

}  // namespace nh::calendar
