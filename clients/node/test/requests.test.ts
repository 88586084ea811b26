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
  "ORGANIZER;CN=Ann:mailto:ann@example.com",
  "ATTENDEE;CN=Jane;PARTSTAT=ACCEPTED:mailto:jane@example.com",
  "ATTENDEE;PARTSTAT=NEEDS-ACTION:urn:uuid:4a3c",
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
  organizer: { name: "Ann", email: "ann@example.com", status: "unknown", me: false },
  attendees: [
    { name: "Jane", email: "jane@example.com", status: "accepted", me: true },
    { name: null, email: null, status: "pending", me: false },
  ],
  myStatus: "accepted",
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
    assert.deepEqual(await helper.hello(), { version: 1, micWatch: true });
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

    // Any type by name; the arguments cannot replace the request's own id and type.
    assert.deepEqual(await helper.request("hello", { id: "mine", type: "other" }), { version: 1, micWatch: true });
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
