// The test kit against the real helper: what a world built from code holds
// is what the helper answers, and each change made while it runs is seen
// whole. Each helper ends with status 0 and nothing on standard error.
import assert from "node:assert/strict";
import { once } from "node:events";
import { test } from "node:test";

import { NativeHelper, type MicProcess } from "native-helper-client";
import { createWorld, wireTime, type TestWorld } from "native-helper-client/testing";

import { pngPixel } from "./support/png.js";
import { helperBinary } from "./support/world.js";

const HANG = { timeout: 60_000 };

// The helper on `world`, in this process's time zone, so that the kit's local
// dates (all-day events, "today") are the helper's too.
async function onWorld(world: TestWorld, body: (helper: NativeHelper) => Promise<void>): Promise<void> {
  const helper = new NativeHelper({ path: helperBinary, env: world.env(), stderr: "pipe" });
  try {
    await body(helper);
  } finally {
    assert.deepEqual(await helper.close(), { code: 0, signal: null, restarting: false });
    world.remove();
  }
}

test("calendars and events built from code, with times relative to now, are what the helper answers", HANG, async () => {
  const world = createWorld();
  world.setMe(["jane@example.com"]);
  const work = world.addCalendar({ account: "Exchange", title: "Work", color: "#5856D6" });
  const home = world.addCalendar({ title: "Home" });
  const standUp = work.addEvent({
    title: "Stand-up",
    start: "in 10 minutes",
    duration: "15 minutes",
    url: "https://meet.example.com/stand-up",
    organizer: { email: "max@example.com", name: "Max" },
    attendees: [
      { email: "jane@example.com", name: "Jane", status: "accepted", role: "required" },
      { email: "priya@example.com", status: "tentative", role: "optional" },
    ],
  });
  const started = home.addEvent({ title: "Focus", start: "20 minutes ago", end: "in 40 minutes" });
  const today = home.addEvent({ title: "Holiday", start: "today", allDay: true });
  const daily = work.addEvent({ title: "Check-in", start: "yesterday 16:00", duration: "10 min", recurrence: "FREQ=DAILY;COUNT=5" });
  home.addEvent({ title: "Later", start: "in 3 hours" });
  await onWorld(world, async (helper) => {
    assert.deepEqual(await helper.calendarList(), [
      { id: "Exchange/work", title: "Work", account: "Exchange", color: "#5856d6" },
      { id: "home", title: "Home", account: "", color: null },
    ]);
    const hour = await helper.calendarEvents({ from: new Date(), to: world.time("in 1 hour") });
    assert.deepEqual(
      // (Check-in repeats daily, at a time that may fall in this hour.)
      hour.filter((event) => !event.allDay && event.id !== daily.id).map((event) => [event.id, event.title, event.start, event.end]),
      [
        [started.id, "Focus", started.start, started.end],
        [standUp.id, "Stand-up", standUp.start, standUp.end],
      ],
    );
    const meeting = hour.find((event) => event.id === standUp.id);
    assert.equal(meeting?.url, "https://meet.example.com/stand-up");
    assert.equal(meeting?.myStatus, "accepted");
    assert.deepEqual(meeting?.organizer, { name: "Max", email: "max@example.com", status: "unknown", role: "unknown", kind: "person", me: false });
    assert.deepEqual(meeting?.attendees.map((p) => [p.email, p.status, p.me]), [
      ["jane@example.com", "accepted", true],
      ["priya@example.com", "tentative", false],
    ]);
    // The all-day event covers today, from this zone's midnight.
    const holiday = hour.find((event) => event.id === today.id);
    assert.equal(holiday?.allDay, true);
    assert.equal(holiday?.start, wireTime(world.time("today")));
    // A daily event from yesterday: one occurrence a day, same identifier.
    const week = await helper.calendarEvents({ from: world.time("yesterday"), to: world.time("in 7 days"), calendars: ["Exchange/work"] });
    assert.deepEqual(
      week.filter((event) => event.id === daily.id).map((event) => event.start),
      [0, 1, 2, 3, 4].map((day) => wireTime(new Date(world.time("yesterday 16:00").getTime() + day * 86_400_000))),
    );
  });
});

test("changes while the helper runs: events, calendars and permissions, each seen whole and pushed", HANG, async () => {
  const world = createWorld();
  const work = world.addCalendar({ title: "Work" });
  await onWorld(world, async (helper) => {
    assert.deepEqual(await helper.calendarEvents({ from: new Date(), to: world.time("in 1 hour") }), []);
    const events = (): Promise<string[]> => helper.calendarEvents({ from: new Date(), to: world.time("in 1 hour") }).then((list) => list.map((e) => e.title));

    let changed = once(helper, "calendar.changed");
    const review = work.addEvent({ title: "Review", start: "in 5 minutes" });
    await changed;
    assert.deepEqual(await events(), ["Review"]);

    // The same UID again replaces the event.
    work.addEvent({ uid: review.uid, title: "Review (moved)", start: "in 20 minutes" });
    assert.deepEqual(await events(), ["Review (moved)"]);
    assert.equal(work.removeItem(review), true);
    assert.deepEqual(await events(), []);

    const extra = world.addCalendar({ title: "Extra", account: "iCloud" });
    assert.deepEqual((await helper.calendarList()).map((c) => c.id), ["iCloud/extra", "work"]);
    extra.remove();
    assert.deepEqual((await helper.calendarList()).map((c) => c.id), ["work"]);

    changed = once(helper, "calendar.changed");
    world.setPermission("calendar", "denied");
    await changed;
    assert.equal(await helper.calendarStatus(), "denied");
    await assert.rejects(helper.calendarList(), { code: "no-access" });
  });
});

test("permissions: how the simulated user answers a prompt, and the answer the system remembers", HANG, async () => {
  const world = createWorld();
  world.setPermission("calendar", { authorization: "notDetermined", onRequest: { becomes: "fullAccess", afterMs: 20 } });
  world.setPermission("reminders", { authorization: "notDetermined", onRequest: { becomes: "denied" } });
  await onWorld(world, async (helper) => {
    assert.deepEqual(await Promise.all([helper.calendarStatus(), helper.remindersStatus()]), ["notDetermined", "notDetermined"]);
    assert.deepEqual(await Promise.all([helper.calendarRequest(), helper.remindersRequest()]), ["fullAccess", "denied"]);
    assert.deepEqual([world.permission("calendar"), world.permission("reminders")], ["fullAccess", "denied"]);
  });
});

test("a list of reminders with due dates and completed ones", HANG, async () => {
  const world = createWorld();
  const errands = world.addReminderList({ account: "iCloud", title: "Errands", color: "#FF9500" });
  const call = errands.addReminder({ title: "Call the garage", due: "in 2 hours", priority: 1, notes: "about the tyres" });
  const bins = errands.addReminder({ title: "Bins", due: "in 3 days", allDay: true });
  const someday = errands.addReminder({ title: "Read", url: "https://example.com/book" });
  const paid = errands.addReminder({ title: "Pay rent", due: "1 day ago", completed: "2 hours ago" });
  await onWorld(world, async (helper) => {
    assert.deepEqual(await helper.reminderLists(), [{ id: "iCloud/errands", title: "Errands", account: "iCloud", color: "#ff9500" }]);
    const open = await helper.reminderItems();
    assert.deepEqual(
      open.map((r) => [r.id, r.title, r.due, r.dueAllDay, r.priority, r.completed]),
      [
        [call.id, "Call the garage", call.due, false, 1, false],
        [bins.id, "Bins", wireTime(new Date(`${bins.due as string}T00:00:00`)), true, 0, false],
        [someday.id, "Read", null, false, 0, false],
      ],
    );
    assert.equal(open[0]?.notes, "about the tyres");
    const done = await helper.reminderItems({ state: "completed" });
    assert.deepEqual(done.map((r) => [r.id, r.completed, r.completedAt]), [[paid.id, true, paid.completedAt]]);
  });
});

test("applications with icons, running with windows, and the processes that record", HANG, async () => {
  const world = createWorld();
  const meetings = world.addApp({ name: "Meetings", bundleId: "com.example.meetings", icon: { color: "#ff0000" } });
  const recorder = world.addApp({ name: "Meetings Helper", folder: `${meetings.path}/Contents/Frameworks`, bundleId: "com.example.meetings.helper" });
  world.addApp({ name: "Browser", bundleId: "com.example.browser", icon: { color: "#0000ff", format: "png" } });
  world.setUrlHandler("https", "com.example.browser");
  world.setAccessibility(true);
  const [meetingsPid] = world.setRunning([
    { bundleId: "com.example.meetings", name: "Meetings", windows: ["Daily stand-up", null] },
    { bundleId: "com.example.browser", windows: [{ error: -25212 }, "Example"] },
  ]);
  world.setAudioProcesses([
    { pid: 612, bundleId: "com.example.meetings.helper", path: recorder.executable, recording: true },
    { pid: 4242, path: "/usr/local/bin/rec", recording: false },
  ]);
  await onWorld(world, async (helper) => {
    // The icon file drawn at 32 points: the kit's red .icns, the browser's blue PNG, for a URL.
    const centre = async (query: Parameters<typeof helper.appIcon>[0]): Promise<number[]> => {
      const { width, rgba } = pngPixel(Buffer.from(await helper.appIcon({ ...query, size: 32 }), "base64"), 32, 32);
      assert.equal(width, 64);
      return rgba;
    };
    assert.deepEqual(await centre({ bundleId: "com.example.meetings" }), [255, 0, 0, 255]);
    assert.deepEqual(await centre({ url: "https://example.com/" }), [0, 0, 255, 255]);

    assert.deepEqual(await helper.appWindowTitles(["com.example.meetings", "com.example.browser"]), ["Daily stand-up", "Example"]);
    world.setWindows(meetingsPid as number, ["Daily stand-up", "Chat"]);
    assert.deepEqual(await helper.appWindowTitles(["com.example.meetings"]), ["Daily stand-up", "Chat"]);
    world.quit(meetingsPid as number);
    assert.deepEqual(await helper.appWindowTitles(["com.example.meetings"]), []);
    world.setAccessibility(false);
    assert.deepEqual(await helper.appWindowTitles(["com.example.browser"]), []);

    const lists: MicProcess[][] = [];
    helper.on("mic.changed", (processes) => lists.push(processes));
    assert.equal(await helper.micWatch(true), true);
    assert.deepEqual(lists, [
      [{ pid: 612, bundleId: "com.example.meetings.helper", path: recorder.executable, appId: "com.example.meetings", appName: "Meetings", appPath: meetings.path }],
    ]);
    let changed = once(helper, "mic.changed") as Promise<[MicProcess[]]>;
    world.setRecording(612, false);
    assert.deepEqual((await changed)[0], []);
    changed = once(helper, "mic.changed") as Promise<[MicProcess[]]>;
    world.setRecording(4242, true);
    assert.deepEqual((await changed)[0], [{ pid: 4242, bundleId: null, path: "/usr/local/bin/rec", appId: null, appName: null, appPath: null }]);
    await helper.micWatch(false);
  });
});
