// Requests that cannot be what the host meant fail at once, before anything
// is sent: wrong argument types from plain JavaScript, text that is not
// well-formed Unicode, values JSON cannot carry. And a permission prompt that
// waits for a person holds none of the in-flight places.
import assert from "node:assert/strict";
import { test } from "node:test";

import { NativeHelper, NativeHelperError } from "native-helper-client";

import { World, fakeHelper, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

// What a plain-JavaScript host may pass; TypeScript would refuse each.
type Loose = NativeHelper & Record<string, (...args: unknown[]) => Promise<unknown>>;

const cycle: Record<string, unknown> = {};
cycle.self = cycle;

const badCalls: Array<[string, string, unknown[], RegExp]> = [
  // [method, its request type, arguments, what the message says]
  ["micWatch", "mic.watch", ["true"], /on must be a boolean, not a string/],
  ["micWatch", "mic.watch", [1], /on must be a boolean/],
  ["micWatch", "mic.watch", [], /on must be a boolean, not undefined/],
  ["calendarEvents", "calendar.events", [{ from: 1714521600000, to: new Date() }], /from must be a Date or an RFC 3339 string, not a number/],
  ["calendarEvents", "calendar.events", [{ from: new Date() }], /to must be a Date/],
  ["calendarEvents", "calendar.events", [null], /the query must be an object, not null/],
  ["calendarEvents", "calendar.events", [{ from: "2024-05-01T00:00:00Z", to: "2024-05-02T00:00:00Z", calendars: "Work" }], /calendars must be an array/],
  ["appIcon", "app.icon", [{ bundleId: "com.example.jotter", size: "32" }], /size must be a finite number/],
  ["appIcon", "app.icon", [{ path: 7 }], /path must be a string/],
  ["appIcon", "app.icon", [undefined], /the query must be an object/],
  ["appSetIcon", "app.setIcon", [{ path: "/Applications/Jotter.app", image: true }], /image must be a string/],
  ["appWindowTitles", "app.windowTitles", ["com.example.jotter"], /bundleIds must be an array of strings/],
  ["appWindowTitles", "app.windowTitles", [["com.example.jotter", 3n]], /bundleIds\[1\] must be a string, not a bigint/],
  ["appWindows", "app.windows", ["com.example.jotter"], /bundleIds must be an array of strings/],
  ["appWindows", "app.windows", [[null]], /bundleIds\[0\] must be a string/],
  ["micActive", "mic.active", [1], /on must be a boolean/],
  ["micActive", "mic.active", [], /on must be a boolean, not undefined/],
  ["hello", "hello", [{ timeoutMs: "100" }], /timeoutMs must be a number/],
  ["hello", "hello", [{ signal: {} }], /signal must be an AbortSignal/],
  ["hello", "hello", ["fast"], /the options must be an object/],
  ["requestAny", "x", ["x", { big: 1n }], /BigInt/],
  ["requestAny", "x", ["x", cycle], /circular/],
  ["requestAny", "x", ["x", [1, 2]], /the arguments must be a plain object, not an array/],
  ["requestAny", "42", [42], /the request type must be a non-empty string, not a number/],
  // Lone surrogates, which the helper would drop with the whole line.
  ["appWindowTitles", "app.windowTitles", [["com.example.\ud800"]], /not well-formed Unicode/],
  ["appIcon", "app.icon", [{ path: "/Applications/\udc00.app" }], /not well-formed Unicode/],
  ["requestAny", "x", ["x", { "key\udbff": 1 }], /not well-formed Unicode/],
  ["calendarEvents", "calendar.events", [{ from: "2024-05-01T00:00:00Z\ud83d", to: "2024-05-02T00:00:00Z" }], /not well-formed Unicode/],
];

test("wrong arguments reject with bad-argument at once, never throw, and send nothing", HANG, async () => {
  const world = new World();
  const sent: string[] = [];
  const helper = new NativeHelper({
    path: fakeHelper(world.dir),
    env: { ...process.env, FAKE_MODE: "echo" },
    trace: (direction, line) => direction === "sent" && sent.push(line),
  }) as Loose;
  try {
    for (const [method, type, args, message] of badCalls) {
      const name = `${method}(${args.map((a) => String(a)).join(", ")})`;
      let call: Promise<unknown> | undefined;
      assert.doesNotThrow(() => (call = (helper[method] as (...a: unknown[]) => Promise<unknown>)(...args)), name);
      await assert.rejects(call as Promise<unknown>, (error: unknown) => {
        assert.ok(error instanceof NativeHelperError, name);
        assert.equal(error.code, "bad-argument", name);
        assert.equal(error.requestType, type, name);
        assert.match(error.message, message, name);
        return true;
      });
    }
    // Well-formed text passes: a surrogate pair, and a backslash followed by
    // the letters of an escape.
    assert.deepEqual(await helper.requestAny("ok", { text: "\ud83d\ude00 \\ud800 \\\\\\u00e9" }), { type: "ok", received: 1 });
    assert.equal(sent.length, 1);
    assert.equal(JSON.parse(sent[0] as string).text, "\ud83d\ude00 \\ud800 \\\\\\u00e9");
  } finally {
    await helper.close();
    world.remove();
  }
});

test("a pending permission prompt holds no in-flight place", HANG, async () => {
  const world = new World({ calendar: { authorization: "notDetermined", onRequest: { becomes: "fullAccess", afterMs: 60_000 } } });
  const helper = startHelper(world, { maxInFlight: 1, timeoutMs: 20_000 });
  try {
    const waiting = helper.calendarRequest();
    const prompts = [helper.calendarRequest(), helper.calendarRequest()];
    // Each goes out and is answered while the prompts wait for the user.
    assert.deepEqual(await helper.hello(), { version: 1, micWatch: true, micActive: true });
    assert.equal(await helper.calendarStatus(), "notDetermined");
    const [first, second] = await Promise.all([helper.hello(), helper.calendarStatus()]);
    assert.equal(first.version, 1);
    assert.equal(second, "notDetermined");
    await helper.close();
    for (const prompt of [waiting, ...prompts]) await assert.rejects(prompt, { code: "closed" });
  } finally {
    await helper.close();
    world.remove();
  }
});
