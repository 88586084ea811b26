// Every request type end to end against the real helper on small worlds, with
// the typed results and the error codes a host sees.
import assert from "node:assert/strict";
import { once } from "node:events";
import { existsSync } from "node:fs";
import { test } from "node:test";

import { NativeHelperError, type CalendarEvent, type MicProcess } from "native-helper-client";

import { World, demoSystem, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

const standup = [
  "BEGIN:VCALENDAR",
  "VERSION:2.0",
  "PRODID:-//native-helper//client test//EN",
  "BEGIN:VEVENT",
  "UID:standup-1",
  "DTSTAMP:20240101T000000Z",
  "DTSTART:20240501T090000Z",
  "DTEND:20240501T091500Z",
  "SUMMARY:Stand-up",
  "LOCATION:Room 1",
  "DESCRIPTION:Daily",
  "URL:https://example.com/standup",
  "STATUS:CONFIRMED",
  "ORGANIZER;CN=Ann:mailto:ann@example.com",
  "ATTENDEE;CN=Jane;PARTSTAT=ACCEPTED:mailto:jane@example.com",
  "ATTENDEE;PARTSTAT=NEEDS-ACTION;CUTYPE=ROOM;ROLE=NON-PARTICIPANT:urn:uuid:4a3c",
  "END:VEVENT",
  "END:VCALENDAR",
  "",
].join("\r\n");

const standupRecord: CalendarEvent = {
  id: "Work/team:standup-1",
  externalId: "standup-1",
  calendarId: "Work/team",
  title: "Stand-up",
  start: "2024-05-01T09:00:00Z",
  end: "2024-05-01T09:15:00Z",
  allDay: false,
  location: "Room 1",
  url: "https://example.com/standup",
  notes: "Daily",
  organizer: { name: "Ann", email: "ann@example.com", status: "unknown", role: "unknown", kind: "person", me: false },
  attendees: [
    { name: "Jane", email: "jane@example.com", status: "accepted", role: "required", kind: "person", me: true },
    { name: null, email: null, status: "pending", role: "nonParticipant", kind: "room", me: false },
  ],
  myStatus: "accepted",
  status: "confirmed",
  availability: "busy",
};

// The width and height a PNG's header declares.
function pngSize(base64: string): [number, number] {
  const png = Buffer.from(base64, "base64");
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

async function rejectsWith(promise: Promise<unknown>, code: string, requestType: string): Promise<void> {
  await assert.rejects(promise, (error: unknown) => {
    assert.ok(error instanceof NativeHelperError);
    assert.equal(error.code, code);
    assert.equal(error.requestType, requestType);
    return true;
  });
}

test("every request type resolves with its typed result", HANG, async () => {
  const world = new World({
    ...demoSystem(),
    calendar: { authorization: "fullAccess", me: ["jane@example.com"] },
  });
  world.copyFromRepo("examples/world/root", "root");
  world.write("calendars/Work/team/displayname", "Team\n");
  world.write("calendars/Work/team/color", "#FF8000\n");
  world.write("calendars/Work/team/standup.ics", standup);
  const helper = startHelper(world);
  try {
    assert.deepEqual(await helper.hello(), { version: 1, micWatch: true, micActive: true });
    assert.equal(await helper.calendarStatus(), "fullAccess");
    assert.equal(await helper.calendarRequest(), "fullAccess"); // decided before: at once

    assert.deepEqual(await helper.calendarList(), [{ id: "Work/team", title: "Team", account: "Work", color: "#ff8000" }]);
    const from = new Date("2024-05-01T00:00:00Z");
    assert.deepEqual(await helper.calendarEvents({ from, to: "2024-05-02T00:00:00+02:00" }), [standupRecord]);
    assert.deepEqual(await helper.calendarEvents({ from, to: "2024-05-02T00:00:00Z", calendars: ["Work/team"] }), [standupRecord]);
    assert.deepEqual(await helper.calendarEvents({ from, to: "2024-05-02T00:00:00Z", calendars: [] }), []);
    await rejectsWith(helper.calendarEvents({ from: "2024-05-01", to: "2024-05-02T00:00:00Z" }), "bad-range", "calendar.events");
    await rejectsWith(helper.calendarEvents({ from, to: new Date(Number.NaN) }), "bad-range", "calendar.events");

    // Switched on, the current list is pushed before the reply.
    let processes: MicProcess[] | undefined;
    helper.once("mic.changed", (list) => (processes = list));
    assert.equal(await helper.micWatch(true), true);
    assert.ok(processes);
    assert.deepEqual(processes[1], {
      pid: 4242,
      bundleId: null,
      path: "/usr/local/bin/audiorec",
      appId: null,
      appName: null,
      appPath: null,
    });
    assert.deepEqual(processes.map((p) => [p.pid, p.appName]), [[612, "Meetings"], [4242, null]]);
    assert.equal(await helper.micWatch(false), true);

    assert.deepEqual(pngSize(await helper.appIcon({ bundleId: "com.example.jotter", size: 40 })), [80, 80]);
    assert.deepEqual(pngSize(await helper.appIcon({ url: "https://example.com/" })), [64, 64]);
    await rejectsWith(helper.appIcon({ path: "/Applications/Missing.app" }), "no-icon", "app.icon");

    const customIcon = world.path("root/Applications/Jotter.app/Icon\r");
    assert.equal(await helper.appSetIcon({ path: "/Applications/Jotter.app", image: "/Users/demo/Pictures/Sunset.jpg" }), true);
    assert.equal(existsSync(customIcon), true);
    assert.equal(await helper.appSetIcon({ path: "/Applications/Jotter.app" }), true);
    assert.equal(existsSync(customIcon), false);
    await rejectsWith(helper.appSetIcon({ path: "/Applications/Jotter" }), "bad-path", "app.setIcon");

    assert.deepEqual(await helper.appWindowTitles(["com.example.jotter", "com.example.wayfarer"]), [
      "Example Domain",
      "Release notes — Wayfarer",
      "Groceries",
      "Groceries",
    ]);
    assert.deepEqual(await helper.appWindowTitles([]), []);
    const jotter = await helper.appWindows(["com.example.jotter"]);
    assert.deepEqual(jotter.map((w) => w.title), ["Groceries", null, "Groceries"]);
    assert.deepEqual(jotter[0], {
      bundleId: "com.example.jotter",
      pid: 433,
      name: null,
      title: "Groceries",
      bounds: null,
      main: false,
      focused: false,
      minimized: false,
    });
    assert.deepEqual((await helper.appWindows()).map((w) => [w.pid, w.title]), [
      [412, "Example Domain"],
      [412, ""],
      [412, "Release notes — Wayfarer"],
      [433, "Groceries"],
      [433, null],
      [433, "Groceries"],
      [450, "Untitled script"],
    ]);

    // Any type by name; the arguments cannot replace the request's own id and type.
    assert.deepEqual(await helper.request("hello", { id: "mine", type: "other" }), { version: 1, micWatch: true, micActive: true });
    await rejectsWith(helper.requestAny("calendar.Status"), "unknown-type", "calendar.Status");
    await rejectsWith(helper.request("hello", { big: 1n } as never), "bad-argument", "hello");
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("without full access the calendar requests reject with no-access", HANG, async () => {
  const world = new World({ calendar: { authorization: "writeOnly" } });
  const helper = startHelper(world);
  try {
    assert.equal(await helper.calendarStatus(), "writeOnly");
    await rejectsWith(helper.calendarList(), "no-access", "calendar.list");
    // Checked before the arguments are.
    await rejectsWith(helper.calendarEvents({ from: "never", to: "never" }), "no-access", "calendar.events");
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("a permission request is answered after the user decides, later requests first", HANG, async () => {
  const world = new World({
    calendar: { authorization: "notDetermined", onRequest: { becomes: "fullAccess", afterMs: 2000 } },
  });
  world.write("calendars/Home/displayname", "Home");
  // A default time limit far shorter than the user takes, which
  // "calendar.request" does not have (the others here set none of their own).
  const helper = startHelper(world, { timeoutMs: 300 });
  const untimed = { timeoutMs: 0 };
  try {
    const changed = once(helper, "calendar.changed");
    const decision = helper.calendarRequest();
    let decided = false;
    void decision.then(() => (decided = true));
    assert.equal(await helper.calendarStatus(untimed), "notDetermined");
    await rejectsWith(helper.calendarList(untimed), "no-access", "calendar.list");
    assert.equal(decided, false);

    assert.equal(await decision, "fullAccess");
    await changed;
    assert.deepEqual(await helper.calendarList(untimed), [{ id: "Home", title: "Home", account: "", color: null }]);
    assert.equal((world.readSystem().calendar as { authorization: string }).authorization, "fullAccess");
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("reminders: their own permission, the lists and the items of a query", HANG, async () => {
  const world = new World({
    calendar: { authorization: "denied" },
    reminders: { authorization: "notDetermined", onRequest: { becomes: "fullAccess", afterMs: 200 } },
  });
  const todo = (uid: string, lines: string[]): string =>
    ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//native-helper//client test//EN", "BEGIN:VTODO", `UID:${uid}`, ...lines,
     "END:VTODO", "END:VCALENDAR", ""].join("\r\n");
  world.write("calendars/Home/tasks/displayname", "Tasks");
  world.write("calendars/Home/tasks/rent.ics", todo("rent", ["SUMMARY:Pay rent", "DUE:20240501T090000Z", "PRIORITY:1"]));
  world.write("calendars/Home/tasks/done.ics", todo("done", ["SUMMARY:Done", "COMPLETED:20240430T120000Z"]));
  world.write("calendars/Home/tasks/someday.ics", todo("someday", ["SUMMARY:Someday"]));
  const helper = startHelper(world);
  try {
    assert.equal(await helper.remindersStatus(), "notDetermined");
    await rejectsWith(helper.reminderLists(), "no-access", "reminders.lists");
    assert.equal(await helper.remindersRequest(), "fullAccess");
    assert.equal(await helper.calendarStatus(), "denied");

    assert.deepEqual(await helper.reminderLists(), [{ id: "Home/tasks", title: "Tasks", account: "Home", color: null }]);
    const open = await helper.reminderItems();
    assert.deepEqual(open.map((r) => r.id), ["Home/tasks:rent", "Home/tasks:someday"]);
    assert.deepEqual(open[0], {
      id: "Home/tasks:rent",
      externalId: "rent",
      listId: "Home/tasks",
      title: "Pay rent",
      notes: null,
      url: null,
      priority: 1,
      due: "2024-05-01T09:00:00Z",
      dueAllDay: false,
      completed: false,
      completedAt: null,
      recurring: false,
    });
    const from = new Date("2024-04-01T00:00:00Z");
    assert.deepEqual((await helper.reminderItems({ from, to: "2024-06-01T00:00:00Z" })).map((r) => r.title), ["Pay rent"]);
    assert.deepEqual((await helper.reminderItems({ state: "completed", from })).map((r) => r.completedAt), ["2024-04-30T12:00:00Z"]);
    assert.equal((await helper.reminderItems({ state: "all", lists: ["Home/tasks"] })).length, 3);
    assert.deepEqual(await helper.reminderItems({ lists: [] }), []);
    await rejectsWith(helper.reminderItems({ from: "2024-05-01" }), "bad-range", "reminders.items");
    await rejectsWith(helper.reminderItems({ state: "done" as never }), "bad-argument", "reminders.items");
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("the input watcher: the answer at once, each change, and on again after a restart", HANG, async () => {
  const world = new World({ macOS: "13.6", audio: { inputRunning: false } });
  const helper = startHelper(world);
  const answers: boolean[] = [];
  helper.on("mic.active", (active) => answers.push(active));
  try {
    assert.equal((await helper.hello()).micActive, true);
    assert.equal(await helper.micActive(true), true);
    assert.deepEqual(answers, [false]); // before the reply

    const changed = once(helper, "mic.active");
    world.writeSystem({ macOS: "13.6", audio: { inputRunning: true } });
    assert.deepEqual(await changed, [true]);

    // A new helper: the watcher is switched on again by the client, and the answer comes again.
    const again = once(helper, "mic.active");
    await helper.restart();
    assert.deepEqual(await again, [true]);
    assert.equal(await helper.micActive(false), true);
    assert.deepEqual(answers, [false, true, true]);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});
