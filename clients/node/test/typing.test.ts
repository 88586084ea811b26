// What the declarations let a TypeScript host write, and what they refuse.
// The checks happen when `npm test` compiles this file: a line expected to
// be an error (the marked ones) that compiles fails the build. The function
// is never run.
import assert from "node:assert/strict";
import { test } from "node:test";

import type { CalendarInfo, HelperExit, MicProcess, NativeHelper } from "native-helper-client";

async function declarations(helper: NativeHelper): Promise<void> {
  // Requests by name, with their arguments and results.
  const calendars: CalendarInfo[] = await helper.request("calendar.list");
  const titles: string[] = await helper.request("app.windowTitles", { bundleIds: ["com.example.jotter"] });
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
  helper.prependListener("exit", (exit: HelperExit) => void exit.restarting);
  helper.once("close", (exit) => void (exit.code satisfies number | null));
  helper.addListener("stderr", (text) => void (text satisfies string));
  // @ts-expect-error: no such event
  helper.on("mic.change", () => {});
  // @ts-expect-error: "exit" gives a HelperExit
  helper.on("exit", (exit: string) => void exit);

  // Pushes as typed values, in a loop that ends at close.
  for await (const [processes] of helper.pushes("mic.changed")) void (processes satisfies MicProcess[]);
  // @ts-expect-error: "exit" is no push
  helper.pushes("exit");

  void [calendars, titles, version, anything];
}

test("the declarations type requests and events by name (checked when compiled)", () => {
  assert.equal(typeof declarations, "function");
});
