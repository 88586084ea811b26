// What the declarations let a TypeScript host write, and what they refuse.
// The checks happen when `npm test` compiles this file: a line expected to
// be an error (the marked ones) that compiles fails the build. The function
// is never run.
import assert from "node:assert/strict";
import { test } from "node:test";

import type {
  AppWindow,
  CalendarEvent,
  CalendarInfo,
  CalendarStatus,
  ErrorCode,
  HelloResult,
  HelperExit,
  MicProcess,
  NativeHelper,
  NativeHelperError,
  Reminder,
} from "native-helper-client";

async function declarations(helper: NativeHelper): Promise<void> {
  // Requests by name, with their arguments and results: every request type.
  const hello: HelloResult = await helper.request("hello");
  const status: CalendarStatus = await helper.request("calendar.status");
  const decided: CalendarStatus = await helper.request("calendar.request");
  const calendars: CalendarInfo[] = await helper.request("calendar.list");
  const events: CalendarEvent[] = await helper.request("calendar.events", { from: "2024-05-01T00:00:00Z", to: "2024-05-02T00:00:00Z" });
  const remindersAllowed: CalendarStatus = await helper.request("reminders.status");
  const remindersDecided: CalendarStatus = await helper.request("reminders.request");
  const lists: CalendarInfo[] = await helper.request("reminders.lists");
  const reminders: Reminder[] = await helper.request("reminders.items", { state: "completed", lists: ["tasks"] });
  const dueSoon: Reminder[] = await helper.reminderItems({ to: new Date(), state: "open" });
  // @ts-expect-error: no such state
  await helper.request("reminders.items", { state: "done" });
  const watching: boolean = await helper.request("mic.watch", { on: true });
  const activeWatching: boolean = await helper.request("mic.active", { on: true });
  const offered: boolean = (await helper.hello()).micActive;
  // @ts-expect-error: "on" is a boolean
  await helper.request("mic.active", { on: 1 });
  const icon: string = await helper.request("app.icon", { bundleId: "com.example.jotter", size: 64 });
  const set: boolean = await helper.request("app.setIcon", { path: "/Applications/Jotter.app" });
  const titles: string[] = await helper.request("app.windowTitles", { bundleIds: ["com.example.jotter"] });
  const everyWindow: AppWindow[] = await helper.request("app.windows", {});
  const jotterWindows: AppWindow[] = await helper.appWindows(["com.example.jotter"]);
  const width: number | undefined = jotterWindows[0]?.bounds?.width;
  // @ts-expect-error: "bundleIds" is a list
  await helper.request("app.windows", { bundleIds: "com.example.jotter" });
  const meeting = events[0];
  if (meeting) {
    const cancelled: boolean = meeting.status === "cancelled";
    const free: boolean = meeting.availability === "free" || meeting.availability === null;
    const people: number = meeting.attendees.filter((a) => a.kind === "person" && a.role !== "nonParticipant").length;
    // @ts-expect-error: no such status ("cancelled" is spelt as in iCalendar)
    void (meeting.status === "canceled");
    void [cancelled, free, people];
  }
  const version: 1 = (await helper.hello()).version;
  // @ts-expect-error: no such request type
  await helper.request("calendar.lst");
  // @ts-expect-error: "on" is a boolean
  await helper.request("mic.watch", { on: "true" });
  // @ts-expect-error: "bundleIds" is missing
  await helper.request("app.windowTitles", {});
  // A newer helper's type goes through requestAny, untyped.
  const anything: unknown = await helper.requestAny("calendar.lst");

  // Every listener method is typed by the event's name.
  helper.on("mic.changed", (processes) => void (processes[0]?.pid satisfies number | undefined));
  helper.on("mic.active", (active) => void (active satisfies boolean));
  helper.prependListener("exit", (exit: HelperExit) => void exit.restarting);
  helper.once("close", (exit) => void (exit.code satisfies number | null));
  helper.addListener("stderr", (text) => void (text satisfies string));
  // @ts-expect-error: no such event
  helper.on("mic.change", () => {});
  // @ts-expect-error: "exit" gives a HelperExit
  helper.on("exit", (exit: string) => void exit);

  // Pushes as typed values, in a loop that ends at close.
  for await (const [processes] of helper.pushes("mic.changed")) void (processes satisfies MicProcess[]);
  for await (const [active] of helper.pushes("mic.active")) void (active satisfies boolean);
  // @ts-expect-error: "exit" is no push
  helper.pushes("exit");

  // The error codes are open to those of a newer helper.
  const newer: ErrorCode = "a-newer-code";
  const known: ErrorCode = "no-access";
  const describe = (error: NativeHelperError): string => (error.code === "timeout" ? "slow" : error.code);

  void [remindersAllowed, remindersDecided, lists, reminders, dueSoon, everyWindow, width, activeWatching, offered];
  void [hello, status, decided, calendars, events, watching, icon, set, titles, version, anything, newer, known, describe];
}

test("the declarations type requests and events by name (checked when compiled)", () => {
  assert.equal(typeof declarations, "function");
});
