// Pushes from the real helper reach the host as typed events.
import assert from "node:assert/strict";
import { once } from "node:events";
import { test } from "node:test";

import type { MicProcess } from "native-helper-client";

import { World, demoSystem, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

interface AudioProcess {
  object: number;
  input: number;
  pid: number;
  bundleId: string | null;
}

test("mic.changed tells who records, at once and on each change", HANG, async () => {
  const system = demoSystem() as { audio: { processes: AudioProcess[] }; pids: Record<string, string> };
  const world = new World(system);
  world.copyFromRepo("examples/world/root", "root");
  const helper = startHelper(world);
  const lists: MicProcess[][] = [];
  helper.on("mic.changed", (processes) => lists.push(processes));
  try {
    assert.equal(await helper.micWatch(true), true);
    assert.deepEqual(lists.map((list) => list.map((p) => p.pid)), [[612, 4242]]);

    // The recorder stops; another process starts recording.
    (system.audio.processes[2] as AudioProcess).input = 0;
    system.audio.processes.push({ object: 90, input: 1, pid: 77, bundleId: "com.example.rec" });
    system.pids["77"] = "/usr/local/bin/audiorec";
    const next = once(helper, "mic.changed");
    world.writeSystem(system);
    const [changed] = (await next) as [MicProcess[]];
    assert.deepEqual(changed, [
      { pid: 77, bundleId: "com.example.rec", path: "/usr/local/bin/audiorec", appId: null, appName: null, appPath: null },
      {
        pid: 612,
        bundleId: "com.example.meetings.helper",
        path: "/Applications/Meetings.app/Contents/Frameworks/Meetings Helper.app/Contents/MacOS/Meetings Helper",
        appId: "com.example.meetings",
        appName: "Meetings",
        appPath: "/Applications/Meetings.app",
      },
    ]);
    assert.equal(await helper.micWatch(false), true);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("calendar.changed follows a change of the calendar files", HANG, async () => {
  const world = new World({ calendar: { authorization: "fullAccess" } });
  world.write("calendars/Home/displayname", "Home");
  const helper = startHelper(world);
  try {
    assert.equal((await helper.calendarList()).length, 1); // started, and watching the store
    const event = [
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//native-helper//client test//EN",
      "BEGIN:VEVENT",
      "UID:dentist",
      "DTSTART:20240601T080000Z",
      "DTEND:20240601T090000Z",
      "SUMMARY:Dentist",
      "END:VEVENT",
      "END:VCALENDAR",
      "",
    ].join("\r\n");
    const changed = once(helper, "calendar.changed");
    world.write("calendars/Home/dentist.ics", event);
    await changed;
    const events = await helper.calendarEvents({ from: "2024-06-01T00:00:00Z", to: "2024-06-02T00:00:00Z" });
    assert.deepEqual(events.map((e) => [e.id, e.title, e.start]), [["Home:dentist", "Dentist", "2024-06-01T08:00:00Z"]]);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});
