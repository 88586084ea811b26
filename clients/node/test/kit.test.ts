// The test kit ("native-helper-client/testing") by what it writes: times read
// against "now", the iCalendar properties of events and reminders, the
// settings of system.json, bundles and their icons, and every change made in
// one step. What the helper reads of it is in kit-e2e.test.ts.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { Worker } from "node:worker_threads";

import { createWorld, durationMs, resolveTime, solidPng, type EventSpec, type TestWorld } from "native-helper-client/testing";

import { pngPixel } from "./support/png.js";

const NOW = new Date("2026-05-01T09:30:15.700Z");

// The local date `days` after NOW's, as "YYYY-MM-DD".
function localDay(days: number): string {
  const day = new Date(NOW.getFullYear(), NOW.getMonth(), NOW.getDate() + days);
  return [day.getFullYear(), day.getMonth() + 1, day.getDate()].map((n) => String(n).padStart(2, "0")).join("-");
}

function withWorld(body: (world: TestWorld) => void): void {
  const world = createWorld({ now: NOW });
  try {
    body(world);
  } finally {
    world.remove();
  }
}

// The lines of an .ics file, unfolded.
function icsLines(file: string): string[] {
  return readFileSync(file, "utf8").replace(/\r\n /g, "").split("\r\n");
}

// Every file and folder of the world, relative to it.
function listing(dir: string, prefix = ""): string[] {
  return readdirSync(join(dir, prefix), { withFileTypes: true }).flatMap((entry) => {
    const relative = join(prefix, entry.name);
    return entry.isDirectory() ? [relative + "/", ...listing(dir, relative)] : [relative];
  });
}

test("times and lengths are read against the world's now", () => {
  const local = (days: number, hours = 0, minutes = 0): Date => new Date(NOW.getFullYear(), NOW.getMonth(), NOW.getDate() + days, hours, minutes);
  const times: Array<[string | Date, Date]> = [
    ["now", NOW],
    [" Now ", NOW],
    ["in 10 minutes", new Date(NOW.getTime() + 600_000)],
    ["in 1 hour 30 minutes", new Date(NOW.getTime() + 5_400_000)],
    ["in 1h30m", new Date(NOW.getTime() + 5_400_000)],
    ["in 2 days, 3 hours and 1 second", new Date(NOW.getTime() + 2 * 86_400_000 + 3 * 3_600_000 + 1000)],
    ["90 seconds ago", new Date(NOW.getTime() - 90_000)],
    ["1 week ago", new Date(NOW.getTime() - 7 * 86_400_000)],
    ["today", local(0)],
    ["tomorrow 09:05", local(1, 9, 5)],
    ["yesterday 23:59", local(-1, 23, 59)],
    ["2026-06-01T10:00:00+02:00", new Date("2026-06-01T08:00:00Z")],
    [new Date(0), new Date(0)],
  ];
  for (const [spec, expected] of times) assert.deepEqual(resolveTime(spec, NOW), expected, String(spec));
  for (const wrong of ["soon", "in ten minutes", "in 10 parsecs", "10 minutes", "today 25:00", "2026-06-01", "2026-06-01T10:00:00", "in", ""]) {
    assert.throws(() => resolveTime(wrong, NOW), { name: "TypeError" }, wrong);
  }
  assert.throws(() => resolveTime(new Date(Number.NaN), NOW), { name: "TypeError" });
  assert.equal(durationMs(1500), 1500);
  assert.equal(durationMs("1.5 hours"), 5_400_000);
  for (const wrong of [-1, Number.NaN, "an hour", "1 hour 30", "30 minutes ago"]) assert.throws(() => durationMs(wrong), { name: "TypeError" }, String(wrong));
});

// [what an event says, the lines its file must hold, the lines it must not]
const eventCases: Array<[string, Partial<EventSpec>, string[], RegExp[]]> = [
  ["plain", {}, ["DTSTART:20260501T094015Z", "DTEND:20260501T104015Z", "SUMMARY:Sync"], [/^STATUS/, /^TRANSP/, /^X-MICROSOFT/]],
  ["cancelled", { status: "cancelled" }, ["STATUS:CANCELLED"], []],
  ["confirmed", { status: "confirmed" }, ["STATUS:CONFIRMED"], []],
  ["tentative", { status: "tentative" }, ["STATUS:TENTATIVE"], []],
  ["no status", { status: "none" }, [], [/^STATUS/]],
  ["busy", { availability: "busy" }, ["TRANSP:OPAQUE"], [/^X-MICROSOFT/]],
  ["free", { availability: "free" }, ["TRANSP:TRANSPARENT"], [/^X-MICROSOFT/]],
  ["tentatively busy", { availability: "tentative" }, ["TRANSP:OPAQUE", "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE"], []],
  ["out of office", { availability: "unavailable" }, ["TRANSP:OPAQUE", "X-MICROSOFT-CDO-BUSYSTATUS:OOF"], []],
  [
    "participants",
    {
      organizer: { email: "max@example.com", name: "Weber, Max" },
      attendees: [
        { email: "jane@example.com", name: "Jane", status: "accepted", role: "chair", kind: "person" },
        { email: "room.spree@example.com", name: "Room Spree", role: "nonParticipant", kind: "room" },
        { email: "urn:uuid:1234", status: "pending", role: "optional", kind: "resource" },
        { email: "team@example.com", status: "declined", role: "required", kind: "group" },
        { email: "who@example.com", status: "unknown", role: "unknown", kind: "unknown" },
      ],
    },
    [
      'ORGANIZER;CN="Weber, Max":mailto:max@example.com',
      "ATTENDEE;CN=Jane;CUTYPE=INDIVIDUAL;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:jane@example.com",
      "ATTENDEE;CN=Room Spree;CUTYPE=ROOM;ROLE=NON-PARTICIPANT:mailto:room.spree@example.com",
      "ATTENDEE;CUTYPE=RESOURCE;ROLE=OPT-PARTICIPANT;PARTSTAT=NEEDS-ACTION:urn:uuid:1234",
      "ATTENDEE;CUTYPE=GROUP;ROLE=REQ-PARTICIPANT;PARTSTAT=DECLINED:mailto:team@example.com",
      "ATTENDEE;CUTYPE=UNKNOWN;ROLE=X-UNKNOWN:mailto:who@example.com",
    ],
    [],
  ],
  ["an end", { end: "in 3 hours" }, ["DTSTART:20260501T094015Z", "DTEND:20260501T123015Z"], []],
  ["a duration", { duration: "15 min" }, ["DTEND:20260501T095515Z"], []],
  [
    "all-day",
    { allDay: true, start: "today 12:00", duration: "2 days" },
    [`DTSTART;VALUE=DATE:${localDay(0).replace(/-/g, "")}`, `DTEND;VALUE=DATE:${localDay(2).replace(/-/g, "")}`],
    [/^DTSTART:/],
  ],
  ["recurring", { recurrence: "FREQ=DAILY;COUNT=3" }, ["RRULE:FREQ=DAILY;COUNT=3"], []],
  [
    "text",
    { title: "Q3; plans, all\\of them", location: "Room 1\nFloor 2", notes: "é".repeat(60), url: "https://meet.example.com/x" },
    ["SUMMARY:Q3\\; plans\\, all\\\\of them", "LOCATION:Room 1\\nFloor 2", `DESCRIPTION:${"é".repeat(60)}`, "URL:https://meet.example.com/x"],
    [],
  ],
];

test("an event's file says what the event says, in the properties the store reads", () => {
  withWorld((world) => {
    const work = world.addCalendar({ account: "Exchange", title: "Work", color: "#5856D6" });
    assert.equal(work.id, "Exchange/work");
    for (const [name, fields, present, absent] of eventCases) {
      const written = work.addEvent({ uid: name, title: "Sync", start: "in 10 minutes", ...fields });
      const lines = icsLines(join(world.dir, "calendars/Exchange/work", `${encodeURIComponent(name)}.ics`));
      assert.equal(written.id, `Exchange/work:${name}`);
      assert.deepEqual(lines.slice(0, 4), ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//native-helper-client//test kit//EN", "BEGIN:VEVENT"], name);
      assert.ok(lines.includes(`UID:${name}`), name);
      for (const line of present) assert.ok(lines.includes(line), `${name}: ${line} in\n${lines.join("\n")}`);
      for (const pattern of absent) assert.deepEqual(lines.filter((line) => pattern.test(line)), [], `${name}: ${pattern}`);
      // Folded at 75 octets, never inside a character.
      for (const line of readFileSync(join(world.dir, "calendars/Exchange/work", `${encodeURIComponent(name)}.ics`), "utf8").split("\r\n")) {
        assert.ok(Buffer.byteLength(line) <= 75, `${name}: ${line}`);
        assert.ok(!line.includes("\ufffd"), name);
      }
    }
    const timed = work.addEvent({ title: "Sync", start: "in 10 minutes" });
    assert.deepEqual([timed.start, timed.end, timed.allDay], ["2026-05-01T09:40:15Z", "2026-05-01T10:40:15Z", false]);
    const day = work.addEvent({ title: "Off", start: "tomorrow 23:00", allDay: true });
    assert.deepEqual([day.start, day.end], [localDay(1), localDay(2)]);
    const wrong: Array<[string, Partial<EventSpec>]> = [
      ["unknown status", { status: "postponed" as "none" }],
      ["unknown role", { attendees: [{ email: "a@example.com", role: "boss" as "chair" }] }],
      ["no email", { attendees: [{ email: "" }] }],
      ["end and duration", { end: "in 2 hours", duration: "1 hour" }],
      ["ends before it starts", { end: "1 hour ago" }],
      ["a URL of two lines", { url: "https://a\r\nSTATUS:CANCELLED" }],
    ];
    for (const [name, fields] of wrong) assert.throws(() => work.addEvent({ title: "x", start: "now", ...fields }), { name: "TypeError" }, name);
  });
});

test("a reminder's file is a VTODO with its due date, completion and priority", () => {
  withWorld((world) => {
    const list = world.addReminderList({ title: "Errands" });
    assert.equal(list.id, "errands");
    const cases: Array<[Parameters<typeof list.addReminder>[0], string[], string | null]> = [
      [{ uid: "a", title: "Call", due: "in 2 hours", priority: 1 }, ["DUE:20260501T113015Z", "STATUS:NEEDS-ACTION", "PRIORITY:1"], "2026-05-01T11:30:15Z"],
      [{ uid: "b", title: "Bins", due: "today 00:00", allDay: true, recurrence: "FREQ=WEEKLY" }, [`DUE;VALUE=DATE:${localDay(0).replace(/-/g, "")}`, "RRULE:FREQ=WEEKLY"], localDay(0)],
      [{ uid: "c", title: "Paid", completed: "1 hour ago", notes: "done, at last" }, ["STATUS:COMPLETED", "COMPLETED:20260501T083015Z", "DESCRIPTION:done\\, at last"], null],
      [{ uid: "d", title: "Now done", completed: true }, ["STATUS:COMPLETED", "COMPLETED:20260501T093015Z"], null],
    ];
    for (const [spec, present, due] of cases) {
      const written = list.addReminder(spec);
      const lines = icsLines(join(world.dir, "calendars/errands", `${spec.uid as string}.ics`));
      assert.ok(lines.includes("BEGIN:VTODO") && lines.includes(`SUMMARY:${spec.title}`), spec.title);
      for (const line of present) assert.ok(lines.includes(line), `${spec.title}: ${line}`);
      assert.deepEqual([written.id, written.due, written.completed], [`errands:${spec.uid as string}`, due, spec.completed !== undefined], spec.title);
      const completed = lines.find((line) => line.startsWith("COMPLETED:"));
      assert.equal(written.completedAt, completed ? completed.replace(/^COMPLETED:(\d{4})(\d\d)(\d\d)T(\d\d)(\d\d)(\d\d)Z$/, "$1-$2-$3T$4:$5:$6Z") : null, spec.title);
    }
    assert.throws(() => list.addReminder({ title: "x", priority: 10 }), { name: "TypeError" });
    assert.equal(list.removeItem("a"), true);
    assert.equal(list.removeItem({ uid: "a" }), false);
    assert.deepEqual(readdirSync(join(world.dir, "calendars/errands")).sort(), ["b.ics", "c.ics", "d.ics", "displayname"]);
  });
});

test("system.json: permissions and answers, running applications and their windows, the audio system", () => {
  withWorld((world) => {
    world.setPermission("calendar", { authorization: "notDetermined", onRequest: { becomes: "fullAccess", afterMs: 50 } });
    world.setMe(["jane@example.com"]);
    world.setPermission("calendar", "denied");
    world.setPermission("reminders", { authorization: 2, onRequest: { becomes: "writeOnly" } });
    world.setAccessibility(true);
    world.setUrlHandler("HTTPS", "com.example.browser");
    world.setMacOS("13.6");
    assert.equal(world.permission("calendar"), "denied");
    assert.deepEqual(world.system(), {
      calendar: { authorization: "denied", onRequest: { becomes: "fullAccess", afterMs: 50 }, me: ["jane@example.com"] },
      reminders: { authorization: 2, onRequest: { becomes: "writeOnly" } },
      accessibility: { trusted: true },
      urlHandlers: { https: "com.example.browser" },
      macOS: "13.6",
    });
    world.setPermission("calendar", { onRequest: null });
    assert.deepEqual(world.system().calendar, { authorization: "denied", me: ["jane@example.com"] });

    const [mail, tool] = world.setRunning([
      {
        bundleId: "com.example.mail",
        name: "Mail",
        windows: [
          "Inbox",
          null,
          { error: -25212 },
          { title: "Draft" },
          { title: "Inbox", bounds: { x: 0, y: 25, width: 1440, height: 875 }, main: true, focused: true, minimized: false },
          { title: { error: -25204 }, minimized: true },
          { title: null, bounds: { x: 1, y: 2, width: 3, height: 4 } },
        ],
      },
      { pid: 4242, windows: { error: -25204 }, answersAfterMs: "never" },
    ]);
    assert.deepEqual([mail, tool], [1000, 4242]);
    const jotter = world.launch({ bundleId: "com.example.jotter", windows: ["Groceries"], answersAfterMs: 10 });
    assert.equal(jotter, 4243);
    world.setWindows(jotter, [{ title: "Groceries", focused: true }]);
    assert.equal(world.quit(4242), true);
    assert.equal(world.quit(4242), false);
    assert.throws(() => world.setWindows(4242, []), /no application runs with pid 4242/);
    assert.deepEqual(world.system().running, [
      {
        bundleId: "com.example.mail",
        pid: 1000,
        name: "Mail",
        windows: [
          "Inbox",
          { error: 0 },
          { error: -25212 },
          "Draft",
          { title: "Inbox", bounds: { x: 0, y: 25, width: 1440, height: 875 }, main: true, focused: true, minimized: false },
          { title: { error: -25204 }, minimized: true },
          { title: { error: 0 }, bounds: { x: 1, y: 2, width: 3, height: 4 } },
        ],
      },
      { bundleId: "com.example.jotter", pid: 4243, windows: [{ title: "Groceries", focused: true }], answersAfterMs: 10 },
    ]);

    world.setAudioProcesses([
      { pid: 612, bundleId: "com.example.meetings.helper", path: "/Applications/Meetings.app/Contents/MacOS/Meetings", recording: true },
      { pid: 4242, path: "/usr/local/bin/audiorec", recording: false, object: 300 },
    ]);
    world.setRecording(4242, true);
    world.setAudioProcesses([
      { pid: 7, recording: false },
      { pid: 4242, path: "/usr/local/bin/audiorec", recording: true },
    ]);
    assert.throws(() => world.setRecording(612, false), /no audio process has pid 612/);
    const states: Array<["running" | "idle" | "none", Record<string, unknown>]> = [
      ["running", { inputRunning: true }],
      ["none", { noInputDevice: true }],
      ["idle", {}],
    ];
    for (const [state, flags] of states) {
      world.setInputDevice(state);
      assert.deepEqual(world.system().audio, {
        // 4242 keeps its object; 7 gets one above every object before.
        processes: [
          { object: 302, input: 0, pid: 7, bundleId: null },
          { object: 300, input: 1, pid: 4242, bundleId: null },
        ],
        ...flags,
      }, state);
    }
    assert.deepEqual(world.system().pids, { "4242": "/usr/local/bin/audiorec" });
    assert.equal(world.launch({}), 4244);
  });
});

test("applications are bundles with an Info.plist and an icon file, each installed and removed whole", () => {
  withWorld((world) => {
    const meetings = world.addApp({ name: "Meetings", bundleId: "com.example.meetings", displayName: "Meetings & Calls", icon: { color: "#ff0000" } });
    assert.deepEqual(meetings, {
      name: "Meetings",
      bundleId: "com.example.meetings",
      path: "/Applications/Meetings.app",
      executable: "/Applications/Meetings.app/Contents/MacOS/Meetings",
    });
    const helper = world.addApp({ name: "Meetings Helper", folder: "/Applications/Meetings.app/Contents/Frameworks", bundleId: "com.example.meetings.helper", icon: { color: "#00ff0080", format: "png", size: 16 } });
    const tiles = world.addApp({ name: "Tiles", folder: "/Applications/Utilities", icon: solidPng("#0000ff", 32), info: { LSUIElement: true, Version: 3 } });
    assert.equal(tiles.bundleId, null);
    assert.throws(() => world.addApp({ name: "Tiles", folder: "/Applications/Utilities" }), /exists already/);
    assert.throws(() => world.addApp({ name: "../Evil" }), { name: "TypeError" });

    const plist = readFileSync(world.path("/Applications/Meetings.app/Contents/Info.plist"), "utf8");
    for (const entry of [
      "<key>CFBundleIdentifier</key>\n\t<string>com.example.meetings</string>",
      "<key>CFBundleDisplayName</key>\n\t<string>Meetings &amp; Calls</string>",
      "<key>CFBundleIconFile</key>\n\t<string>AppIcon.icns</string>",
    ]) {
      assert.ok(plist.includes(entry), entry);
    }
    assert.ok(readFileSync(world.path("/Applications/Utilities/Tiles.app/Contents/Info.plist"), "utf8").includes("<key>LSUIElement</key>\n\t<true/>\n\t<key>Version</key>\n\t<integer>3</integer>"));
    assert.ok(statSync(world.path(meetings.executable)).mode & 0o100);

    // The .icns: its length, then members of PNGs of 32 to 256 pixels, each red.
    const icns = readFileSync(world.path("/Applications/Meetings.app/Contents/Resources/AppIcon.icns"));
    assert.equal(icns.toString("latin1", 0, 4), "icns");
    assert.equal(icns.readUInt32BE(4), icns.length);
    const members: string[] = [];
    for (let at = 8; at < icns.length; at += icns.readUInt32BE(at + 4)) {
      const png = icns.subarray(at + 8, at + icns.readUInt32BE(at + 4));
      const { width, rgba } = pngPixel(png, 0, 0);
      members.push(`${icns.toString("latin1", at, at + 4)}:${width}:${rgba.join(",")}`);
    }
    assert.deepEqual(members, ["icp5:32:255,0,0,255", "icp6:64:255,0,0,255", "ic07:128:255,0,0,255", "ic08:256:255,0,0,255"]);
    const png = readFileSync(world.path(`${helper.path}/Contents/Resources/AppIcon.png`));
    assert.deepEqual(pngPixel(png, 15, 15), { width: 16, height: 16, rgba: [0, 255, 0, 128] });
    assert.deepEqual(pngPixel(readFileSync(world.path("/Applications/Utilities/Tiles.app/Contents/Resources/AppIcon.png")), 5, 5).rgba, [0, 0, 255, 255]);

    world.addFile("/Users/me/Pictures/sunset.png", solidPng("#ffa500", 8));
    world.removeApp(meetings);
    world.removeApp("/Applications/Utilities/Tiles.app");
    assert.deepEqual(listing(join(world.dir, "root")).sort(), [
      "Applications/",
      "Applications/Utilities/",
      "Users/",
      "Users/me/",
      "Users/me/Pictures/",
      "Users/me/Pictures/sunset.png",
    ]);
  });
});

test("every change is one rename: a reader never sees half a file, and nothing is left beside", async () => {
  const world = createWorld();
  try {
    const calendar = world.addCalendar({ title: "Big", color: "#112233" });
    calendar.addEvent({ uid: "meeting", title: "Meeting", start: "now" });
    // A reader that parses system.json and an event's file as fast as it can.
    const reader = new Worker(
      `const { readFileSync } = require("node:fs");
       const { parentPort, workerData } = require("node:worker_threads");
       let reads = 0, torn = 0, stop = false;
       parentPort.on("message", () => (stop = true));
       (function loop() {
         for (let i = 0; i < 200; i += 1) {
           reads += 1;
           try { JSON.parse(readFileSync(workerData.system, "utf8")); } catch { torn += 1; }
           try { if (!readFileSync(workerData.event, "utf8").endsWith("END:VCALENDAR\\r\\n")) torn += 1; } catch { torn += 1; }
         }
         if (stop) parentPort.postMessage({ reads, torn }); else setImmediate(loop);
       })();`,
      { eval: true, workerData: { system: join(world.dir, "system.json"), event: join(world.dir, "calendars/big/meeting.ics") } },
    );
    const notes = "x".repeat(256 * 1024);
    for (let i = 0; i < 300; i += 1) {
      world.setRunning([{ bundleId: "com.example.app", name: "n".repeat(64 * 1024), windows: [`window ${i}`] }]);
      calendar.addEvent({ uid: "meeting", title: `Meeting ${i}`, start: "now", notes });
    }
    reader.postMessage("stop");
    const [{ reads, torn }] = (await new Promise((resolve) => reader.once("message", (message) => resolve([message])))) as [{ reads: number; torn: number }];
    await reader.terminate();
    assert.ok(reads > 0);
    assert.equal(torn, 0);
    assert.deepEqual(listing(world.dir).filter((name) => /\.new-/.test(name)), []);
    assert.deepEqual(listing(world.dir).sort(), ["calendars/", "calendars/big/", "calendars/big/color", "calendars/big/displayname", "calendars/big/meeting.ics", "root/", "system.json"]);
    calendar.remove();
    assert.deepEqual(listing(join(world.dir, "calendars")), []);
  } finally {
    world.remove();
  }
});
