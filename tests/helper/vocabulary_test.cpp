// Every word of the wire (request types, push names, error codes) is named
// once in the code, and written down by hand in several other places: the
// docs, the README, the Node client (its method, its retry lists, its two
// export lists, its README and its typing test), the request fuzz corpus and
// the platform end-to-end test of every type. So is every member of every
// record, and every text of an enumeration a record carries: the docs' table
// of the record and the client's interface or type. This test reads the words
// from the code (the members from records the code writes) and the other
// places from the tree, and names each place a word is missing from, with
// what to add there.

#include "apps/window_titles.h"
#include "calendar/records.h"
#include "calendar/reminders.h"
#include "core/json_writer.h"
#include "core/output.h"
#include "helper/helper.h"
#include "mic/input_watcher.h"
#include "mic/watcher.h"
#include "support/requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace nh {
namespace {

namespace fs = std::filesystem;

std::string sourceText(const fs::path& relative) {
    std::ifstream in(fs::path(NATIVE_HELPER_SOURCE_DIR) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts of every file of `folder`, one after the other.
std::string folderText(const fs::path& relative) {
    std::string text;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(NATIVE_HELPER_SOURCE_DIR) / relative, error)) {
        if (entry.is_regular_file(error)) text += sourceText(relative / entry.path().filename()) + "\n";
    }
    return text;
}

// The part of `text` from the first `from` up to the next `to` after it;
// empty when `from` is not there.
std::string_view between(std::string_view text, std::string_view from, std::string_view to) {
    const auto start = text.find(from);
    if (start == std::string_view::npos) return {};
    const auto end = text.find(to, start + from.size());
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string inQuotes(std::string_view word) { return "\"" + std::string(word) + "\""; }

std::vector<std::string> requestTypes() {
    std::vector<std::string> types;
    for (const Route<Helper>& route : routes()) types.emplace_back(route.type);
    return types;
}

// The words of an enumeration of the wire, walked from its first value: its
// text function answers "" (pushName) or the first word again
// (errorCodeText) for a value past the last.
template <class Enum>
std::vector<std::string> wordsOf(std::string_view (*text)(Enum)) {
    std::vector<std::string> words;
    for (int value = 0; value < 256; ++value) {
        const std::string_view word = text(static_cast<Enum>(value));
        if (word.empty() || (!words.empty() && word == words.front())) break;
        words.emplace_back(word);
    }
    return words;
}

std::vector<std::string> errorCodes() { return wordsOf<ErrorCode>(errorCodeText); }
std::vector<std::string> pushNames() { return wordsOf<Push>(pushName); }

// The texts the words must appear in, read once.
struct Tree {
    std::string protocol = sourceText("docs/protocol.md");
    std::string readme = sourceText("README.md");
    std::string nodeClient = folderText("clients/node/src");
    std::string nodeProtocol = sourceText("clients/node/src/protocol.cts");
    std::string nodeIndexCjs = sourceText("clients/node/src/index.cts");
    std::string nodeIndexEsm = sourceText("clients/node/src/index.mts");
    std::string nodeReadme = sourceText("clients/node/README.md");
    std::string nodeTypingTest = sourceText("clients/node/test/typing.test.ts");
    std::string requestCorpus = folderText("fuzz/corpus/request");
    std::string platformEndToEnd = sourceText("tests/platform_e2e/platform_e2e_test.cpp");
};

// One place a word must be written down: whether it is, and what to add
// where when it is not.
struct Place {
    bool holdsIt;
    std::string whatToAdd;
};

// The gaps of one word, one line each: where it is missing and what to add.
std::vector<std::string> gaps(std::initializer_list<Place> places) {
    std::vector<std::string> missing;
    for (const Place& place : places)
        if (!place.holdsIt) missing.push_back(place.whatToAdd);
    return missing;
}

// Whether a row of a Markdown table in `text` has `word` in its last cell.
bool inLastCell(std::string_view text, std::string_view word) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with("| ") && line.ends_with("|")) {
            line.remove_suffix(1);
            if (holds(line.substr(line.rfind('|')), word)) return true;
        }
    }
    return false;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

// Whether `text` holds `word` as a whole identifier.
bool holdsName(std::string_view text, std::string_view word) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startsName = at == 0 || !isNameChar(text[at - 1]);
        const bool endsName = at + word.size() == text.size() || !isNameChar(text[at + word.size()]);
        if (startsName && endsName) return true;
    }
    return false;
}

// The identifiers of `text` that begin with a capital letter (the type names
// of a TypeScript declaration).
std::vector<std::string> typeNames(std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < text.size();) {
        if (!isNameChar(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && isNameChar(text[end])) ++end;
        if (std::isupper(static_cast<unsigned char>(text[at])) != 0) names.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return names;
}

// The names a TypeScript file exports by declaration (`export const X`,
// `export type X`, `export interface X`, `export class X`, `export function X`).
std::vector<std::string> exportedNames(std::string_view text) {
    std::vector<std::string> names;
    for (std::string_view keyword : {"export const ", "export type ", "export interface ", "export class ", "export function "}) {
        for (auto at = text.find(keyword); at != std::string_view::npos; at = text.find(keyword, at + 1)) {
            auto end = at + keyword.size();
            while (end < text.size() && isNameChar(text[end])) ++end;
            names.emplace_back(text.substr(at + keyword.size(), end - at - keyword.size()));
        }
    }
    return names;
}

// Where the Node client's exports must be listed: both module forms.
std::vector<std::string> exportGaps(const Tree& tree, const std::string& name) {
    return gaps({
        {holdsName(tree.nodeIndexCjs, name),
         "clients/node/src/index.cts: add `" + name + "` (`type " + name +
             "` for a type) to the export list of the module that declares it"},
        {holdsName(tree.nodeIndexEsm, name),
         "clients/node/src/index.mts: add `" + name +
             "` to its export list (`export { ... }` for a value, `export type { ... }` for a type)"},
    });
}

std::vector<std::string> requestTypeGaps(const Tree& tree, const std::string& type) {
    const std::string q = inQuotes(type);
    // Its row of NativeHelperRequests (`"calendar.list": { args: ...; result: ... };`, or `hello: {...}`).
    const std::string_view requestsInterface = between(tree.nodeProtocol, "export interface NativeHelperRequests", "\n}");
    std::string_view row = between(requestsInterface, "\n  " + q + ": {", "\n");
    if (row.empty()) row = between(requestsInterface, "\n  " + type + ": {", "\n");
    std::vector<std::string> unexported;
    for (const std::string& name : typeNames(row))
        if (name != "NoArgs" && (!holdsName(tree.nodeIndexCjs, name) || !holdsName(tree.nodeIndexEsm, name)))
            unexported.push_back(name);
    std::string unexportedList;
    for (const std::string& name : unexported) unexportedList += (unexportedList.empty() ? "" : ", ") + name;
    const std::string_view retryTable = between(tree.nodeReadme, "| request | retried with `retry` | why |", "\n\n");
    const std::string_view requests = between(tree.protocol, "## Requests and replies", "\n## ");
    const std::string_view everyType =
        between(tree.platformEndToEnd, "TEST(PlatformEndToEnd, EveryRequestTypeLeavesStandardErrorEmpty)", "\nTEST(");
    return gaps({
        {holds(requests, "\n### " + q + "\n"),
         "docs/protocol.md: add a section `### " + q +
             "` under \"## Requests and replies\" (its arguments, result and errors)"},
        {holds(tree.readme, "\n| " + q + " |"),
         "README.md: add a row `| " + q + " | arguments | result | errors |` to the table of requests"},
        {holds(tree.nodeClient, "(" + q),
         "clients/node/src/client.cts: add a typed method of NativeHelper that sends it, `return this.call(" + q +
             ", () => ({...its checked arguments}), options);`, with its argument and result types in protocol.cts"},
        {!row.empty(),
         "clients/node/src/protocol.cts: add a row `" + q + ": { args: ...; result: ... };` to NativeHelperRequests"},
        {unexported.empty(),
         "clients/node/src/index.cts and index.mts: export its types " + unexportedList + " from both module forms"},
        {holds(between(tree.nodeProtocol, "export const READ_ONLY_REQUESTS", "]"), q) !=
             holds(between(tree.nodeProtocol, "export const NEVER_RETRIED_REQUESTS", "]"), q),
         "clients/node/src/protocol.cts: name it in exactly one of READ_ONLY_REQUESTS (it reads and changes nothing, "
         "so `retry` may send it again) and NEVER_RETRIED_REQUESTS"},
        {holds(retryTable, q),
         "clients/node/README.md: name it in the table of what `retry` sends again (Recovery), with why"},
        {holds(tree.nodeTypingTest, "helper.request(" + q),
         "clients/node/test/typing.test.ts: add `const result: <its result type> = await helper.request(" + q +
             ", {...});`"},
        {holds(tree.requestCorpus, "\"type\":" + q),
         "fuzz/corpus/request/types.txt: add a line `{\"id\":1,\"type\":" + q + ",...its arguments}`"},
        {holds(everyType, "{\"type\", " + q + "}"),
         "tests/platform_e2e/platform_e2e_test.cpp: add `{{\"type\", " + q +
             "}, ...its arguments}` to the requests of PlatformEndToEnd.EveryRequestTypeLeavesStandardErrorEmpty"},
    });
}

std::vector<std::string> pushGaps(const Tree& tree, const std::string& name) {
    const std::string q = inQuotes(name);
    return gaps({
        {holds(between(tree.protocol, "## Pushes", "\n## "), "\n### " + q + "\n"),
         "docs/protocol.md: add a section `### " + q + "` under \"## Pushes\" (its members, when it is sent)"},
        {holds(tree.readme, "| `{\"push\": " + q),
         "README.md: add a row `| `{\"push\": " + q + ", ...}` | when |` to the table of pushes"},
        {holds(tree.nodeClient, q + ": ["),
         "clients/node/src/client-types.cts: add the event `" + q + ": [...its arguments]` to NativeHelperEvents"},
        {holds(tree.nodeClient, "=== " + q),
         "clients/node/src/client.cts: emit it where pushes arrive, `if (message.push === " + q + ") ...`"},
    });
}

std::vector<std::string> errorCodeGaps(const Tree& tree, const std::string& code) {
    const std::string q = inQuotes(code);
    return gaps({
        {holds(between(tree.protocol, "\n### Error codes", "\n#"), "\n| " + q + " |"),
         "docs/protocol.md: add a row `| " + q + " | when it is answered |` to the table under \"### Error codes\""},
        {inLastCell(tree.readme, q),
         "README.md: name " + q + " in the errors column of the rows of the request types that answer it"},
        {holds(between(tree.nodeClient, "export type HelperErrorCode", ";"), q),
         "clients/node/src/protocol.cts: add `| " + q + "` to the type HelperErrorCode"},
    });
}

// The rows of the first Markdown table after `anchor` in `text`: its lines
// from the first that starts with "| " to the last that does.
std::string_view tableAfter(std::string_view text, std::string_view anchor) {
    const auto at = text.find(anchor);
    if (at == std::string_view::npos) return {};
    const auto start = text.find("\n| ", at);
    if (start == std::string_view::npos) return {};
    auto end = start + 1;
    while (end < text.size() && text[end] == '|') {
        const auto next = text.find('\n', end);
        end = next == std::string_view::npos ? text.size() : next + 1;
    }
    return text.substr(start + 1, end - start - 1);
}

// Whether the first cell of a row of `table` holds `"key"` (a row may name
// several members: `| "start", "end" | ...`).
bool inFirstCell(std::string_view table, std::string_view key) {
    const std::string quoted = inQuotes(key);
    while (!table.empty()) {
        const auto end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        const auto cellEnd = line.find('|', 1);
        if (holds(line.substr(0, cellEnd), quoted)) return true;
    }
    return false;
}

// A record of the wire as the code writes it, and where it is written down:
// the table of docs/protocol.md after `anchor`, or, for a record without a
// table, the section from `anchor` to the next heading (under "## Pushes" for
// a push); and the client's interface.
struct Record {
    enum Docs { table, section, push };
    std::string name;
    json::object sample;
    std::string_view anchor;
    Docs docs;
    std::string clientInterface;
};

// An enumeration a record carries, its texts walked from the code.
struct Texts {
    std::string name;
    std::vector<std::string> words;
    std::string_view anchor;  // the docs' table that names them
    std::string clientType;
};

// The texts of a platform enumeration, walked over its raw values (and some
// past them): every different text, nulls left out.
template <class Enum, class Text>
std::vector<std::string> textsOf(Text text) {
    std::vector<std::string> words;
    for (std::int64_t raw = -2; raw < 16; ++raw) {
        const std::optional<std::string_view> word = text(static_cast<Enum>(raw));
        if (word && std::find(words.begin(), words.end(), *word) == words.end()) words.emplace_back(*word);
    }
    return words;
}

template <class Value>
json::object written(void (*write)(JsonWriter&, const Value&), const Value& value) {
    std::string text;
    JsonWriter out(text);
    write(out, value);
    return json::parse(text).as_object();
}

// The records the code writes, one of each, made on the fakes.
std::vector<Record> records() {
    test::FakeHelper f;
    f.store.calendarList = {{"c", "Work"}};
    f.store.eventList = {test::EventData{.organizer = test::ParticipantData{"Org"}}};
    f.store.reminderListData = {{"l", "Tasks"}};
    f.store.reminderList = {test::ReminderData{.listId = "l"}};
    const auto events = f.store.events(Date(), Date(), {});
    const json::object event = written(calendar::writeEventRecord, *events.at(0));
    const auto lists = f.store.reminderLists();
    const Calendar* list = lists.at(0).get();
    json::object reminder;
    ReminderQuery every;
    every.kind = ReminderQuery::Kind::all;
    f.store.fetchReminders(every, std::span(&list, 1), [&](auto found) {
        reminder = written(calendar::writeReminderRecord, *found->at(0));
    });
    const json::object window = apps::windowRecord(apps::WindowInfo{.bounds = apps::WindowBounds{}});
    const json::object hello = test::replyTo(f, R"({"id":1,"type":"hello"})").at("result").as_object();
    f.audio.defaultInputDevice = kAudioUnknownObject;
    json::object active = test::messagesFor(f, R"({"id":1,"type":"mic.active","on":true})").at(0);
    active.erase("push");
    return {
        {"calendar record", calendar::calendarRecords(f.platform).at(0).as_object(),
         "Result: an array of calendar records", Record::table, "CalendarInfo"},
        {"event record", event, "Result: an array of event records", Record::table, "CalendarEvent"},
        {"participant record", event.at("organizer").as_object(), "Participant record:", Record::table, "Participant"},
        {"reminder record", reminder, "Result: an array of reminder records", Record::table, "Reminder"},
        {"microphone user", mic::recordingProcessRecord({}), "Each record has exactly these six members",
         Record::table, "MicProcess"},
        {"window record", window, "Every window the application lists is a record", Record::table, "AppWindow"},
        {"window bounds", window.at("bounds").as_object(), "### \"app.windows\"", Record::section, "WindowBounds"},
        {"\"hello\" result", hello, "### \"hello\"", Record::section, "HelloResult"},
        {"\"mic.active\" push", active, "### \"mic.active\"", Record::push, ""},
    };
}

std::vector<Texts> enumerations() {
    return {
        {"participant status", textsOf<ParticipantStatus>(calendar::participantStatusText), "Participant record:",
         "ParticipantStatus"},
        {"participant role", textsOf<ParticipantRole>(calendar::participantRoleText), "Participant record:",
         "ParticipantRole"},
        {"participant kind", textsOf<ParticipantType>(calendar::participantKindText), "Participant record:",
         "ParticipantKind"},
        {"event status", textsOf<EventStatus>(calendar::eventStatusText), "Result: an array of event records",
         "EventStatus"},
        {"event availability", textsOf<EventAvailability>(calendar::eventAvailabilityText),
         "Result: an array of event records", "EventAvailability"},
    };
}

// The section of docs/protocol.md from `anchor` up to the next heading.
std::string_view sectionFrom(std::string_view protocol, std::string_view anchor) {
    return between(protocol, anchor, "\n#");
}

std::vector<std::string> memberGaps(const Tree& tree, const Record& record, const std::string& key) {
    const std::string_view docs =
        record.docs == Record::table ? tableAfter(tree.protocol, record.anchor)
        : record.docs == Record::push ? sectionFrom(between(tree.protocol, "## Pushes", "\n## "), record.anchor)
                                      : sectionFrom(tree.protocol, record.anchor);
    const bool table = record.docs == Record::table;
    const std::string_view client = between(tree.nodeProtocol, "export interface " + record.clientInterface + " {", "\n}");
    return gaps({
        {table ? inFirstCell(docs, key) : holds(docs, inQuotes(key)),
         "docs/protocol.md: name it in " +
             (table ? "a row `| " + inQuotes(key) + " | ... |` of the table after \"" + std::string(record.anchor) + "\""
                    : "the section " + std::string(record.anchor))},
        {record.clientInterface.empty() || holds(client, "\n  " + key + ":") || holds(client, "\n  " + key + "?:"),
         "clients/node/src/protocol.cts: add `" + key + ": ...;` to the interface " + record.clientInterface},
    });
}

std::vector<std::string> textGaps(const Tree& tree, const Texts& texts, const std::string& word) {
    return gaps({
        {holds(tableAfter(tree.protocol, texts.anchor), inQuotes(word)),
         "docs/protocol.md: name it in the table after \"" + std::string(texts.anchor) + "\""},
        {holds(between(tree.nodeProtocol, "export type " + texts.clientType + " =", ";"), inQuotes(word)),
         "clients/node/src/protocol.cts: add `| " + inQuotes(word) + "` to the type " + texts.clientType},
    });
}

// Every gap of every word, one line each, naming the word first.
std::string everyGap(const Tree& tree) {
    std::ostringstream out;
    auto report = [&out](std::string_view kind, const std::string& word, const std::vector<std::string>& gaps) {
        for (const std::string& gap : gaps) out << kind << " " << inQuotes(word) << " is missing from " << gap << "\n";
    };
    for (const std::string& type : requestTypes()) report("request type", type, requestTypeGaps(tree, type));
    for (const std::string& name : pushNames()) report("push", name, pushGaps(tree, name));
    for (const std::string& code : errorCodes()) report("error code", code, errorCodeGaps(tree, code));
    for (const std::string& name : exportedNames(tree.nodeProtocol))
        report("Node client export", name, exportGaps(tree, name));
    static const std::vector<Record> written = records();
    for (const Record& record : written)
        for (const auto& member : record.sample) report(record.name + " member", member.key(), memberGaps(tree, record, member.key()));
    static const std::vector<Texts> named = enumerations();
    for (const Texts& texts : named)
        for (const std::string& word : texts.words) report(texts.name + " text", word, textGaps(tree, texts, word));
    return out.str();
}

TEST(Vocabulary, TheRecordsAndTextsAreWalkedWhole) {
    // What the walks find: every member of the records the check reads, and
    // every text, so that a record or an enumeration that the walk lost is
    // not checked in silence.
    std::map<std::string, std::size_t> sizes;
    for (const Record& record : records()) sizes[record.name] = record.sample.size();
    EXPECT_EQ(sizes["event record"], 15u);
    EXPECT_EQ(sizes["participant record"], 6u);
    EXPECT_EQ(sizes["window record"], 8u);
    EXPECT_EQ(sizes["window bounds"], 4u);
    EXPECT_EQ(sizes["\"hello\" result"], 3u);
    EXPECT_EQ(sizes["\"mic.active\" push"], 1u);
    EXPECT_EQ(sizes["reminder record"], 12u);
    std::map<std::string, std::size_t> counts;
    for (const Texts& texts : enumerations()) counts[texts.name] = texts.words.size();
    EXPECT_EQ(counts, (std::map<std::string, std::size_t>{{"event availability", 4},
                                                          {"event status", 4},
                                                          {"participant kind", 5},
                                                          {"participant role", 5},
                                                          {"participant status", 5}}));
}

TEST(Vocabulary, TheCodeNamesEveryWord) {
    // The walks above find the words, and not one too many.
    EXPECT_EQ(requestTypes().size(), routes().size());
    EXPECT_FALSE(requestTypes().empty());
    EXPECT_FALSE(pushNames().empty());
    const std::vector<std::string> codes = errorCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), "unknown-type");
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (std::size_t j = i + 1; j < codes.size(); ++j) EXPECT_NE(codes[i], codes[j]);
}

TEST(Vocabulary, EveryWordIsWrittenDownEverywhere) {
    const Tree tree;
    ASSERT_FALSE(tree.protocol.empty());
    ASSERT_FALSE(tree.readme.empty());
    ASSERT_FALSE(tree.nodeClient.empty());
    ASSERT_FALSE(tree.requestCorpus.empty());
    ASSERT_FALSE(tree.platformEndToEnd.empty());
    const std::string gaps = everyGap(tree);
    EXPECT_TRUE(gaps.empty()) << "Every request type (the table of src/helper/helper.cpp), push and error code "
                                 "(src/core/output.h), and every export of the Node client's protocol.cts, must be "
                                 "written down in each of these places:\n"
                              << gaps;
}

// Each forgotten place is named: the check run on a copy of the tree with one
// place taken out.
TEST(Vocabulary, AForgottenPlaceIsNamed) {
    struct Case {
        const char* forgotten;
        std::string Tree::*file;
        std::string_view removed;
        std::string_view named;
    };
    const std::vector<Case> cases = {
        {"a type export of the ES module form", &Tree::nodeIndexEsm, "  CalendarInfo,\n",
         "Node client export \"CalendarInfo\" is missing from clients/node/src/index.mts"},
        {"a type export of the CommonJS form", &Tree::nodeIndexCjs, "  type CalendarInfo,\n",
         "request type \"calendar.list\" is missing from clients/node/src/index.cts and index.mts: export its types "
         "CalendarInfo"},
        {"the read-only list", &Tree::nodeProtocol, "  \"app.icon\",\n",
         "request type \"app.icon\" is missing from clients/node/src/protocol.cts: name it in exactly one of"},
        {"the row of NativeHelperRequests", &Tree::nodeProtocol, "  \"app.icon\": { args: AppIconQuery; result: string };\n",
         "request type \"app.icon\" is missing from clients/node/src/protocol.cts: add a row"},
        {"the retry table", &Tree::nodeReadme, "\"app.icon\", ",
         "request type \"app.icon\" is missing from clients/node/README.md"},
        {"the typing test", &Tree::nodeTypingTest, "helper.request(\"app.icon\"",
         "request type \"app.icon\" is missing from clients/node/test/typing.test.ts"},
        {"the typed method", &Tree::nodeClient, "this.call(\"app.icon\"",
         "request type \"app.icon\" is missing from clients/node/src/client.cts: add a typed method of NativeHelper "
         "that sends it, `return this.call(\"app.icon\""},
        {"a member's row in the docs", &Tree::protocol, "| \"availability\" |",
         "event record member \"availability\" is missing from docs/protocol.md"},
        {"a member in the client's interface", &Tree::nodeProtocol, "  kind: ParticipantKind;\n",
         "participant record member \"kind\" is missing from clients/node/src/protocol.cts: add `kind: ...;` to the "
         "interface Participant"},
        {"a text in the client's type", &Tree::nodeProtocol, " | \"nonParticipant\"",
         "participant role text \"nonParticipant\" is missing from clients/node/src/protocol.cts"},
        {"a member of \"hello\"", &Tree::protocol, ", \"micActive\": <bool>}`",
         "\"hello\" result member \"micActive\" is missing from docs/protocol.md"},
    };
    const Tree tree;
    ASSERT_EQ(everyGap(tree), "");
    for (const Case& c : cases) {
        Tree copy = tree;
        std::string& text = copy.*c.file;
        const auto at = text.find(c.removed);
        ASSERT_NE(at, std::string::npos) << c.forgotten << ": the fixture no longer holds " << c.removed;
        text.erase(at, c.removed.size());
        EXPECT_TRUE(holds(everyGap(copy), c.named)) << c.forgotten << " forgotten; the check said:\n" << everyGap(copy);
    }
}

TEST(Vocabulary, EveryRequestSectionOfTheProtocolNamesARequestType) {
    // A section left behind by a request type that is gone.
    const Tree tree;
    const std::vector<std::string> types = requestTypes();
    std::string_view requests = between(tree.protocol, "## Requests and replies", "\n## ");
    for (auto at = requests.find("\n### \""); at != std::string_view::npos; at = requests.find("\n### \"", at + 1)) {
        const auto start = at + 6;
        const std::string word(requests.substr(start, requests.find('"', start) - start));
        EXPECT_TRUE(std::find(types.begin(), types.end(), word) != types.end())
            << "docs/protocol.md has a section for \"" << word << "\", which the table of src/helper/helper.cpp lacks";
    }
}

}  // namespace
}  // namespace nh
