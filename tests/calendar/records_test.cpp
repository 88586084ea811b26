// Calendar and event records: colours, e-mail addresses, participant
// statuses, roles and kinds, event statuses and availabilities, and the
// fifteen members of an event record.
#include "calendar/records.h"

#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace nh {
namespace {

using test::FakeColor;

TEST(ColorHexText, EveryBranch) {
    test::FakeColors colors;
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const std::pair<FakeColor, std::optional<std::string>> cases[] = {
        {FakeColor(true, std::vector<double>{1.0, 0.5, 0.0, 1.0}), "#ff7f00"},  // 127.5 is cut, not rounded
        {FakeColor(true, std::vector<double>{0.0, 0.0, 1.0, 0.5}), "#0000ff"},  // alpha plays no part
        {FakeColor(true, std::vector<double>{0.999, 0.0039, 0.0}), "#fe0000"},
        {FakeColor(true, std::vector<double>{0.2, 0.4, 0.6}), "#336699"},       // three components suffice
        {FakeColor(false, std::vector<double>{1.0, 1.0, 1.0, 1.0}), std::nullopt},
        {FakeColor(true, std::nullopt), std::nullopt},
        {FakeColor(true, std::vector<double>{1.0, 1.0}), std::nullopt},
        // Out of range: clamped, so the text stays seven characters.
        {FakeColor(true, std::vector<double>{1.5, -0.2, 300.0, 1.0}), "#ff00ff"},
        {FakeColor(true, std::vector<double>{-1e300, 1e300, 0.5}), "#00ff7f"},
        // Not finite: no colour at all.
        {FakeColor(true, std::vector<double>{nan, 0.0, 0.0}), std::nullopt},
        {FakeColor(true, std::vector<double>{0.0, inf, 0.0}), std::nullopt},
        {FakeColor(true, std::vector<double>{0.0, 0.0, -inf}), std::nullopt},
    };
    for (const auto& [color, text] : cases) EXPECT_EQ(calendar::colorHexText(colors, &color), text) << text.value_or("none");
    EXPECT_EQ(calendar::colorHexText(colors, nullptr), std::nullopt);
}

TEST(Calendars, RecordsInTheStoresOrderWithEveryMember) {
    test::FakeHelper f;
    EXPECT_EQ(calendar::calendarRecords(f.platform), json::array());
    f.store.calendarList = {
        {"b-id", "Work", "iCloud", FakeColor(true, std::vector<double>{1.0, 0.5, 0.0, 1.0})},
        {"a-id", "Work", "iCloud", std::nullopt},
        {"c-id", "Local", std::nullopt, FakeColor(false, std::nullopt)},
    };
    EXPECT_EQ(calendar::calendarRecords(f.platform), json::parse(R"([
        {"id":"b-id","title":"Work","account":"iCloud","color":"#ff7f00"},
        {"id":"a-id","title":"Work","account":"iCloud","color":null},
        {"id":"c-id","title":"Local","account":"","color":null}])"));
}

TEST(Email, TakesTheAddressOfMailtoUrls) {
    const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
        {"mailto:jane@example.com", "jane@example.com"},
        {"MAILTO:Jane.Doe@Example.com", "Jane.Doe@Example.com"},  // case of the address kept
        {"MaIlTo:a%2Bb@example.com", "a+b@example.com"},
        {"mailto:caf%C3%A9@example.com", "caf\xc3\xa9@example.com"},
        {"mailto:jane@example.com?subject=Hi", "jane@example.com?subject=Hi"},
        {"mailto:", ""},
        {"mailto:a%2", std::nullopt},
        {"mailto:a%zz@example.com", std::nullopt},
        {"mailto:%FF@example.com", std::nullopt},  // decodes to bytes that are not UTF-8
        {"urn:uuid:0f1e2d3c", std::nullopt},
        {"https://example.com/mailto:x", std::nullopt},
        {"mailt", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [url, address] : cases) EXPECT_EQ(calendar::email(url), address) << url.value_or("none");
}

TEST(ParticipantStatus, NamesFourAnswers) {
    const char* texts[] = {"unknown", "pending", "accepted", "declined", "tentative", "unknown", "unknown", "unknown"};
    for (std::int64_t raw = 0; raw < 8; ++raw)
        EXPECT_EQ(calendar::participantStatusText(static_cast<ParticipantStatus>(raw)), texts[raw]) << raw;
    EXPECT_EQ(calendar::participantStatusText(static_cast<ParticipantStatus>(-3)), "unknown");
    EXPECT_EQ(calendar::participantStatusText(static_cast<ParticipantStatus>(42)), "unknown");
}

TEST(PlatformEnumerations, EachValueHasItsTextAndEveryOtherTheCatchAll) {
    // The platform's raw values, -2 to 6: the named ones and their
    // neighbours on both sides, which a later system may add.
    struct Case {
        std::int64_t raw;
        const char* role;
        const char* kind;
        const char* status;
        std::optional<std::string_view> availability;
    };
    const Case cases[] = {
        {-2, "unknown", "unknown", "none", std::nullopt},
        {-1, "unknown", "unknown", "none", std::nullopt},  // EKEventAvailabilityNotSupported
        {0, "unknown", "unknown", "none", "busy"},
        {1, "required", "person", "confirmed", "free"},
        {2, "optional", "room", "tentative", "tentative"},
        {3, "chair", "resource", "cancelled", "unavailable"},
        {4, "nonParticipant", "group", "none", std::nullopt},
        {5, "unknown", "unknown", "none", std::nullopt},
        {42, "unknown", "unknown", "none", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calendar::participantRoleText(static_cast<ParticipantRole>(c.raw)), c.role) << c.raw;
        EXPECT_EQ(calendar::participantKindText(static_cast<ParticipantType>(c.raw)), c.kind) << c.raw;
        EXPECT_EQ(calendar::eventStatusText(static_cast<EventStatus>(c.raw)), c.status) << c.raw;
        EXPECT_EQ(calendar::eventAvailabilityText(static_cast<EventAvailability>(c.raw)), c.availability) << c.raw;
    }
}

Date at(std::int64_t ms) { return Date(std::chrono::milliseconds(ms)); }

// The record as it is written into a reply, read back.
json::object eventRecord(const Event& event) {
    std::string text;
    JsonWriter out(text);
    calendar::writeEventRecord(out, event);
    return json::parse(text).as_object();
}

TEST(EventRecord, AnEmptyEventHasEveryMember) {
    test::FakeHelper f;
    f.store.eventList = {test::EventData{.start = at(1714555800250), .end = at(1714559400999)}};
    const auto events = f.store.events(at(0), at(0), {});
    EXPECT_EQ(eventRecord(*events[0]), json::parse(R"({
        "id":"","externalId":null,"calendarId":"","title":"",
        "start":"2024-05-01T09:30:00Z","end":"2024-05-01T10:30:00Z","allDay":false,
        "location":null,"url":null,"notes":null,"organizer":null,"attendees":[],"myStatus":null,
        "status":"none","availability":"busy"})"));
}

TEST(EventRecord, AFullEventWithParticipants) {
    using PS = ParticipantStatus;
    test::FakeHelper f;
    f.store.eventList = {test::EventData{
        .identifier = "E1",
        .externalIdentifier = "uid-1",
        .calendarId = "cal",
        .title = "Caf\xc3\xa9",
        .start = at(0),
        .end = at(86400000),
        .allDay = true,
        .location = "Room 1",
        .url = "https://example.com/x",
        .notes = "line\nline",
        .organizer = test::ParticipantData{"Org", "mailto:org@example.com", PS::accepted, true,
                                           ParticipantRole::chair, ParticipantType::person},
        .attendees = {{std::nullopt, "urn:uuid:1", PS::pending, false, ParticipantRole::nonParticipant,
                       ParticipantType::room},
                      {"Me", "MAILTO:me%2Bcal@example.com", PS::delegated, true, ParticipantRole::optional,
                       ParticipantType::group},
                      {"Me again", "mailto:me@example.com", PS::accepted, true, ParticipantRole::required,
                       ParticipantType::resource}},
        .status = EventStatus::canceled,
        .availability = EventAvailability::free,
    }};
    const auto events = f.store.events(at(0), at(0), {});
    EXPECT_EQ(eventRecord(*events[0]), json::parse(R"({
        "id":"E1","externalId":"uid-1","calendarId":"cal","title":"Café",
        "start":"1970-01-01T00:00:00Z","end":"1970-01-02T00:00:00Z","allDay":true,
        "location":"Room 1","url":"https://example.com/x","notes":"line\nline",
        "organizer":{"name":"Org","email":"org@example.com","status":"accepted","role":"chair","kind":"person","me":true},
        "attendees":[{"name":null,"email":null,"status":"pending","role":"nonParticipant","kind":"room","me":false},
                     {"name":"Me","email":"me+cal@example.com","status":"unknown","role":"optional","kind":"group","me":true},
                     {"name":"Me again","email":"me@example.com","status":"accepted","role":"required","kind":"resource","me":true}],
        "myStatus":"unknown","status":"cancelled","availability":"free"})"));
}

TEST(EventRecord, AnAvailabilityTheCalendarDoesNotKeepIsNull) {
    test::FakeHelper f;
    f.store.eventList = {test::EventData{.status = EventStatus::tentative,
                                         .availability = EventAvailability::notSupported}};
    const auto events = f.store.events(at(0), at(0), {});
    const auto record = eventRecord(*events[0]);
    EXPECT_EQ(record.at("status"), "tentative");
    ASSERT_TRUE(record.contains("availability"));
    EXPECT_EQ(record.at("availability"), nullptr);
}

TEST(EventRecord, MyStatusComesFromTheAttendeesOnly) {
    test::FakeHelper f;
    f.store.eventList = {test::EventData{
        .organizer = test::ParticipantData{"Me", "mailto:me@example.com", ParticipantStatus::accepted, true},
        .attendees = {{"Other", "mailto:o@example.com", ParticipantStatus::tentative, false}},
    }};
    const auto events = f.store.events(at(0), at(0), {});
    const auto record = eventRecord(*events[0]);
    EXPECT_EQ(record.at("myStatus"), nullptr);
    EXPECT_EQ(record.at("organizer").at("me"), true);
}

// The record's text as it is written into a reply.
std::string eventRecordText(const Event& event) {
    std::string text;
    JsonWriter out(text);
    calendar::writeEventRecord(out, event);
    return text;
}

TEST(EventRecord, ItsSizeIsItsLengthUnlessATextIsEscapedOrAnAddressDecoded) {
    using PS = ParticipantStatus;
    const test::ParticipantData org{"Org", "mailto:org@example.com", PS::accepted, true};
    enum Size { exact, less, more };
    const std::pair<test::EventData, Size> cases[] = {
        {test::EventData{.start = at(1714555800250), .end = at(1714559400999)}, exact},
        {test::EventData{.identifier = "cal:uid",
                         .externalIdentifier = "uid",
                         .calendarId = "cal",
                         .title = "Caf\xc3\xa9",
                         .allDay = true,
                         .location = "Room 1",
                         .url = "https://example.com/x",
                         .notes = "one line",
                         .organizer = org,
                         .attendees = {{std::nullopt, "urn:uuid:1", PS::pending, false},
                                       {"Me", "MAILTO:me@example.com", PS::delegated, true},
                                       {"Me again", "mailto:me@example.com", PS::declined, true}}},
         exact},
        {test::EventData{.title = "", .organizer = org, .attendees = {{"Other", "mailto:o@example.com", PS::tentative, false}}},
         exact},
        {test::EventData{.calendarId = std::nullopt, .attendees = {{"Only", std::nullopt, PS{42}, false}}}, exact},
        // Every status, availability, role and kind, null and unknown ones too.
        {test::EventData{.organizer = test::ParticipantData{"Chair", std::nullopt, PS::accepted, false,
                                                            ParticipantRole::chair, ParticipantType::room},
                         .attendees = {{"Opt", std::nullopt, PS::pending, false, ParticipantRole::nonParticipant,
                                        ParticipantType::resource},
                                       {"Odd", std::nullopt, PS::pending, false, ParticipantRole{9},
                                        ParticipantType{-4}}},
                         .status = EventStatus::canceled,
                         .availability = EventAvailability::notSupported},
         exact},
        {test::EventData{.status = EventStatus{7}, .availability = EventAvailability::unavailable}, exact},
        // Escaped texts and years past 9999 take more; decoded addresses less.
        {test::EventData{.title = "\"quoted\"", .notes = "line\nline\ttab\x01"}, less},
        {test::EventData{.start = at(-62198755200000), .end = at(253402300800000)}, less},
        {test::EventData{.attendees = {{"Me", "mailto:me%2Bcal@example.com", PS::accepted, true}}}, more},
    };
    test::FakeHelper f;
    for (const auto& [event, size] : cases) {
        f.store.eventList = {event};
        const auto events = f.store.events(at(0), at(0), {});
        const std::string text = eventRecordText(*events[0]);
        const std::size_t expected = size == more ? text.size() + 2 : text.size();
        if (size == less) {
            EXPECT_LT(calendar::eventRecordSize(*events[0]), expected) << text;
        } else {
            EXPECT_EQ(calendar::eventRecordSize(*events[0]), expected) << text;
        }
    }

    // The room for a list of records holds it, and is an eighth larger at most.
    f.store.eventList.clear();
    for (const auto& [event, size] : cases)
        if (size == exact) f.store.eventList.push_back(event);
    const auto events = f.store.events(at(0), at(0), {});
    std::string list;
    JsonWriter out(list);
    out.beginArray();
    for (const auto& event : events) calendar::writeEventRecord(out, *event);
    out.endArray();
    EXPECT_GE(calendar::eventRecordsRoom(events), list.size());
    EXPECT_LE(calendar::eventRecordsRoom(events), list.size() + list.size() / 8);
    EXPECT_EQ(calendar::eventRecordsRoom({}), 2u);
}

// Occurrences of one series: events that share their participants.
class SharedParticipantsEvent final : public Event {
public:
    SharedParticipantsEvent(std::shared_ptr<const std::vector<test::FakeParticipant>> attendees)
        : attendees_(std::move(attendees)) {}
    std::optional<std::string_view> identifier() const override { return "id"; }
    std::optional<std::string_view> externalIdentifier() const override { return std::nullopt; }
    const Calendar* calendar() const override { return nullptr; }
    std::optional<std::string_view> title() const override { return std::nullopt; }
    Date startDate() const override { return at(0); }
    Date endDate() const override { return at(0); }
    bool isAllDay() const override { return false; }
    std::optional<std::string_view> location() const override { return std::nullopt; }
    std::optional<std::string_view> url() const override { return std::nullopt; }
    std::optional<std::string_view> notes() const override { return std::nullopt; }
    const Participant* organizer() const override { return attendees_->empty() ? nullptr : &attendees_->front(); }
    std::size_t attendeeCount() const override { return attendees_->size(); }
    const Participant& attendee(std::size_t index) const override { return (*attendees_)[index]; }
    EventStatus status() const override { return EventStatus::confirmed; }
    EventAvailability availability() const override { return EventAvailability::busy; }

private:
    std::shared_ptr<const std::vector<test::FakeParticipant>> attendees_;
};

TEST(EventRecord, ParticipantsMeasuredOnceWhileTheyLive) {
    // The least sizes with the participants' remembered are those measured
    // afresh: for occurrences that share participants, for more participants
    // than the table holds, and, after clear(), for participants made where
    // the freed ones were, with other addresses.
    calendar::ParticipantSizes sizes;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<const Event>> events;
        for (int series = 0; series < 5; ++series) {
            auto attendees = std::make_shared<std::vector<test::FakeParticipant>>();
            for (int i = 0; i < 30; ++i) {
                const std::string local(static_cast<std::size_t>(1 + (round * 7 + series * 3 + i) % 13), 'a');
                attendees->push_back(test::FakeParticipant(
                    {"N" + local, (i % 4 ? "mailto:" : "mailto:%41") + local + "@example.com",
                     ParticipantStatus::accepted, i == round}));
            }
            for (int occurrence = 0; occurrence < 3; ++occurrence)
                events.push_back(std::make_unique<SharedParticipantsEvent>(attendees));
        }
        sizes.clear();
        for (const auto& e : events)
            ASSERT_EQ(calendar::eventRecordLeastSize(*e, sizes), calendar::eventRecordLeastSize(*e)) << round;
    }
}

TEST(EventRecords, AListPastItsBoundIsAbandonedAtTheFirstRecordPastIt) {
    test::FakeHelper f;
    f.store.eventList.assign(3, test::EventData{.identifier = "e", .notes = "some notes"});
    const auto events = f.store.events(at(0), at(0), {});
    const std::string whole = "[" + eventRecordText(*events[0]) + "," + eventRecordText(*events[1]) + "," +
                              eventRecordText(*events[2]) + "]";
    const std::size_t record = eventRecordText(*events[0]).size();
    // {bound, written whole, bytes written when abandoned}
    const std::tuple<std::size_t, bool, std::size_t> cases[] = {
        {whole.size() + 1000, true, whole.size()},
        {whole.size(), true, whole.size()},                // exactly the bound, closing bracket included
        {whole.size() - 1, false, whole.size() - 1},      // the last record passes it
        {1 + record + 1, false, 1 + record + 1 + record},  // the second does, the third is never built
        {1 + record, false, 1 + record},                   // the first does
        {2, false, 1 + record},
    };
    for (const auto& [bound, fits, size] : cases) {
        std::string text;
        JsonWriter out(text);
        EXPECT_EQ(calendar::writeEventRecords(out, events, bound), fits) << bound;
        EXPECT_EQ(out.abandoned(), !fits) << bound;
        EXPECT_EQ(text.size(), size) << bound;
        if (fits) {
            EXPECT_EQ(text, whole);
        }
    }
    std::string text;
    JsonWriter out(text);
    EXPECT_TRUE(calendar::writeEventRecords(out, {}, 2));
    EXPECT_EQ(text, "[]");
}

}  // namespace
}  // namespace nh
