// Whatever the helper finds in the calendars, bundles and image files it
// reads, a broken or hostile file only makes its own item absent: the request
// is answered as usual, the next one too, nothing goes to standard error and
// the helper ends with status 0.
#include "e2e/helper_process.h"
#include "e2e/solid_png.h"
#include "support/file_bytes.h"

#include <spng.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace nh::e2e {
namespace {

// The hostile inputs are the regression inputs of the fuzz corpus.
constexpr const char* kCorpus = "fuzz/corpus/";

json::object request(HelperProcess& helper, std::string_view type, json::object arguments) {
    arguments["id"] = 1;
    arguments["type"] = type;
    return helper.request(arguments);
}

TEST(HostileFiles, BrokenBundlesAndImagesOnlyLoseTheirOwnItem) {
    TempWorld world;
    world.writeSystem({{"macOS", "15.0"},
                       {"audio",
                        {{"processes",
                          {{{"object", 81}, {"input", 1}, {"pid", 700}},
                           {{"object", 82}, {"input", 1}, {"pid", 701}},
                           {{"object", 83}, {"input", 1}, {"pid", 702}},
                           {{"object", 84}, {"input", 1}, {"pid", 703}}}}}},
                       {"pids",
                        {{"700", "/Applications/Cycle.app/Contents/MacOS/Cycle"},
                         {"701", "/Applications/Deep.app/Contents/MacOS/Deep"},
                         {"702", "/Applications/Lattice.app/Contents/MacOS/Lattice"},
                         {"703", "/Applications/Nul.app/Contents/MacOS/Nul"}}}});
    // Info.plists that are a binary list with a reference cycle, XML nested
    // 300,000 deep, and 200 bytes of arrays that each hold the next one twice.
    world.copyFromSource(std::string(kCorpus) + "info_plist/cycle-dict.plist", "root/Applications/Cycle.app/Contents/Info.plist");
    world.copyFromSource(std::string(kCorpus) + "info_plist/lattice.plist", "root/Applications/Lattice.app/Contents/Info.plist");
    // A binary Info.plist whose strings hold NUL characters (libplist's copying getter aborts on them).
    world.copyFromSource(std::string(kCorpus) + "info_plist/regression-nul-in-string.plist",
                         "root/Applications/Nul.app/Contents/Info.plist");
    std::string deep = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleIdentifier</key>)"
                       "<string>com.example.deep</string><key>k</key>";
    for (int i = 0; i < 300000; ++i) deep += "<array>";
    for (int i = 0; i < 300000; ++i) deep += "</array>";
    world.write("root/Applications/Deep.app/Contents/Info.plist", deep + "</dict></plist>");
    // Icons: a PNG declaring 100,000 × 100,000 pixels, an icon file whose
    // member lengths lie, one whose PNG member is cut off after a sound header;
    // a JPEG with broken data.
    world.write("root/Applications/Huge.app/Contents/Info.plist", test::infoPlistXml("com.example.huge", "huge.png"));
    world.copyFromSource(std::string(kCorpus) + "image/huge-declared.png", "root/Applications/Huge.app/Contents/Resources/huge.png");
    world.write("root/Applications/Lying.app/Contents/Info.plist", test::infoPlistXml("com.example.lying", "Lying"));
    world.copyFromSource(std::string(kCorpus) + "image/lying-lengths.icns", "root/Applications/Lying.app/Contents/Resources/Lying.icns");
    const std::string png = solidPng(64, {200, 200, 200, 200});
    const std::string cut = png.substr(0, png.size() / 2);
    world.write("root/Applications/Cut.app/Contents/Info.plist", test::infoPlistXml("com.example.cut", "Cut.icns"));
    world.write("root/Applications/Cut.app/Contents/Resources/Cut.icns", test::icnsFile({{"ic12", cut}}));
    world.write("root/Applications/Plain.app/Contents/Info.plist", test::infoPlistXml("com.example.plain"));
    world.copyFromSource(std::string(kCorpus) + "image/regression-jpeg-overread.jpg", "root/Users/broken.jpg");
    HelperProcess helper(world.dir());

    // Every one of these bundles has the generic icon, as one without an icon.
    const json::object generic = request(helper, "app.icon", {{"path", "/Applications/Plain.app"}});
    ASSERT_TRUE(generic.contains("result")) << generic;
    for (const char* app : {"Cycle", "Lattice", "Deep", "Huge", "Lying", "Cut"}) {
        EXPECT_EQ(request(helper, "app.icon", {{"path", "/Applications/" + std::string(app) + ".app"}}), generic) << app;
    }
    // Looking an application up reads every Info.plist; the broken ones are passed over.
    EXPECT_EQ(request(helper, "app.icon", {{"bundleId", "com.example.plain"}}), generic);
    EXPECT_EQ(request(helper, "app.icon", {{"bundleId", "com.example.deep"}}),
              (json::object{{"id", 1}, {"error", "no-icon"}}));
    // None of the images loads as a custom icon.
    for (const char* image : {"/Applications/Huge.app/Contents/Resources/huge.png",
                              "/Applications/Lying.app/Contents/Resources/Lying.icns",
                              "/Applications/Cut.app/Contents/Resources/Cut.icns", "/Users/broken.jpg"}) {
        EXPECT_EQ(request(helper, "app.setIcon", {{"path", "/Applications/Plain.app"}, {"image", image}}),
                  (json::object{{"id", 1}, {"result", false}}))
            << image;
    }

    // The microphone users inside the bundles whose Info.plist is refused have
    // no owning application; the one with NUL characters has its own.
    helper.send({{"id", 2}, {"type", "mic.watch"}, {"on", true}});
    const json::object push = helper.readMessage();
    const json::array& processes = push.at("processes").as_array();
    ASSERT_EQ(processes.size(), 4u) << push;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(processes[i].at("appId"), nullptr) << processes[i];
        EXPECT_EQ(processes[i].at("appPath"), nullptr);
    }
    EXPECT_EQ(processes[3].at("appPath"), "/Applications/Nul.app");
    EXPECT_EQ(helper.readMessage(), (json::object{{"id", 2}, {"result", true}}));

    EXPECT_EQ(request(helper, "hello", {}).at("result").at("version"), 1);
    expectCleanExit(helper);
}

TEST(HostileFiles, BrokenCalendarFilesOnlyLoseTheirOwnEvents) {
    TempWorld world;
    world.writeSystem({{"calendar", {{"authorization", "fullAccess"}}}});
    const std::string calendar = "calendars/work/main/";
    auto ics = [](std::string_view events) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + std::string(events) + "END:VCALENDAR\r\n";
    };
    world.write(calendar + "good.ics",
                ics("BEGIN:VEVENT\r\nUID:good\r\nSUMMARY:Good\r\nDTSTART:20270105T100000Z\r\nEND:VEVENT\r\n"));
    // Cut off in the middle of an event, and in the middle of a property.
    world.write(calendar + "truncated.ics",
                "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:cut\r\nSUMMARY:Cut\r\nDTSTART:20270106T100000Z\r\nDTEND:2027");
    // Not text at all.
    world.write(calendar + "binary.ics", std::string("\x00\xff\xfe\x89PNG\r\n\x1a\nBEGIN:\x00VEVENT\r\n", 24));
    // An END before its BEGIN, which libical reports on standard error.
    world.write(calendar + "unbalanced.ics", "END:VEVENT\r\n" + ics("END:VALARM\r\n"));
    // 100,000 components, each inside the one before.
    std::string nested = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 100000; ++i) nested += "BEGIN:VEVENT\r\n";
    world.write(calendar + "nested.ics", nested);
    // Rules by the second, in a calendar of their own: one that never
    // matches, one that matches every second.
    world.write("calendars/work/rules/rules.ics",
                ics("BEGIN:VEVENT\r\nUID:never\r\nSUMMARY:Never\r\nDTSTART:20261201T000000Z\r\n"
                    "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n"
                    "BEGIN:VEVENT\r\nUID:flood\r\nSUMMARY:Flood\r\nDTSTART:20261201T000000Z\r\n"
                    "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"));
    HelperProcess helper(world.dir());

    auto events = [&](std::string_view from, std::string_view to, std::string_view calendar) {
        return request(helper, "calendar.events", {{"from", from}, {"to", to}, {"calendars", json::array{calendar}}});
    };
    auto titles = [&](std::string_view from, std::string_view to) {
        std::multiset<std::string> out;
        const json::object reply = events(from, to, "work/main");
        const json::value* result = reply.if_contains("result");
        if (!result || !result->is_array()) {
            ADD_FAILURE() << reply;
            return out;
        }
        for (const auto& event : result->as_array()) out.insert(std::string(event.at("title").as_string()));
        return out;
    };
    EXPECT_EQ(titles("2027-01-01T00:00:00Z", "2027-02-01T00:00:00Z"), (std::multiset<std::string>{"Good"}));
    EXPECT_EQ(titles("2026-01-01T00:00:00Z", "2030-01-01T00:00:00Z"), (std::multiset<std::string>{"Good"}));
    // Over a month, let alone four years, the rules by the second cost more
    // to follow than a request may spend: the answer says so, and is never a
    // list without their occurrences. Over an hour they are followed.
    const json::object tooLarge{{"id", 1}, {"error", "too-large"}};
    EXPECT_EQ(events("2027-01-01T00:00:00Z", "2027-02-01T00:00:00Z", "work/rules"), tooLarge);
    EXPECT_EQ(events("2026-01-01T00:00:00Z", "2030-01-01T00:00:00Z", "work/rules"), tooLarge);
    const json::object hour = events("2027-01-01T10:00:00Z", "2027-01-01T11:00:00Z", "work/rules");
    ASSERT_TRUE(hour.contains("result")) << hour;
    EXPECT_EQ(hour.at("result").as_array().size(), 3600u);
    EXPECT_EQ(request(helper, "hello", {}).at("result").at("version"), 1);
    expectCleanExit(helper);
}

TEST(HostileFiles, FarFutureEventsInADatabaseZoneAreCheap) {
    // libical expands a zone's rules up to the year 2582 and expanded the
    // zone all over again for every later time: 400 events in the year 3000
    // in a zone of the system's database (37 KB) took 15 to 19 s a query,
    // every query, while every other request waited.
    TempWorld world;
    world.writeSystem({{"calendar", {{"authorization", "fullAccess"}}}});
    world.copyFromSource(std::string(kCorpus) + "ics/regression-far-future-database-zone.ics",
                         "calendars/work/small/far.ics");
    std::string events;
    for (int i = 0; i < 400; ++i)
        events += "BEGIN:VEVENT\r\nUID:far-" + std::to_string(i) +
                  "\r\nSUMMARY:Far\r\nDTSTART;TZID=Europe/Athens:30000601T100000\r\nEND:VEVENT\r\n";
    world.write("calendars/work/large/far.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n");
    HelperProcess helper(world.dir());
    // Each reply comes within the usual wait, which a stall would cross.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(request(helper, "calendar.events", {{"from", "2026-01-01T00:00:00Z"}, {"to", "2026-01-02T00:00:00Z"}}),
                  (json::object{{"id", 1}, {"result", json::array()}}));
    }
    const json::object reply =
        request(helper, "calendar.events", {{"from", "3000-06-01T00:00:00Z"}, {"to", "3000-06-02T00:00:00Z"}});
    ASSERT_TRUE(reply.contains("result")) << reply;
    const json::array& far = reply.at("result").as_array();
    EXPECT_EQ(far.size(), 450u);
    // Summer time in Athens, as the zone's rules give it in any year.
    std::set<std::string> starts;
    for (const auto& event : far) starts.insert(std::string(event.at("start").as_string()));
    EXPECT_EQ(starts, (std::set<std::string>{"3000-06-01T07:00:00Z"}));
    expectCleanExit(helper);
}

}  // namespace
}  // namespace nh::e2e
