// A host written as an ES module in TypeScript, with the package installed
// from its tarball: builds a world with the test kit, starts the helper named
// by NATIVE_HELPER_BINARY on it and prints what it saw as one line of JSON.
import { once } from "node:events";
import { existsSync } from "node:fs";
import { createRequire } from "node:module";

import { NativeHelper, NativeHelperError, type HelloResult, type HelperExit, type MicProcess } from "native-helper-client";
import { createWorld, type WrittenEvent } from "native-helper-client/testing";

const { version: packageVersion } = createRequire(import.meta.url)("native-helper-client/package.json") as { version: string };

const world = createWorld();
world.setPermission("calendar", "denied");
const standUp: WrittenEvent = world.addCalendar({ title: "Work" }).addEvent({ title: "Stand-up", start: "in 10 minutes" });

const helper = new NativeHelper({ path: process.env.NATIVE_HELPER_BINARY as string, env: world.env(), restart: true });
helper.on("mic.changed", (processes: MicProcess[]) => void processes.length);
helper.on("exit", (exit: HelperExit) => void exit.code);
if (process.argv.length < 0) {
  // Never run: what the declarations must refuse.
  // @ts-expect-error: no such request type
  void helper.request("calendar.lst");
  // @ts-expect-error: "on" is a boolean
  void helper.request("mic.watch", { on: "true" });
  // @ts-expect-error: no such event
  helper.on("mic.change", () => {});
  // @ts-expect-error: no such event status
  world.addCalendar({ title: "x" }).addEvent({ title: "x", start: "now", status: "canceled" });
  // @ts-expect-error: no such state of the input device
  world.setInputDevice("on");
}
const hello: HelloResult = await helper.hello();
const protocol: 1 = hello.version;
const status = await helper.request("calendar.status");
const error: unknown = await helper.micWatch("true" as unknown as boolean).catch((e: unknown) => e);
const badArgument = error instanceof NativeHelperError && error.code === "bad-argument";
// Granted while the helper runs: the store changes, and the event is there.
const changed = once(helper, "calendar.changed");
world.setPermission("calendar", "fullAccess");
await changed;
const events = (await helper.calendarEvents({ from: new Date(), to: world.time("in 1 hour") })).map((event) => event.id === standUp.id && event.title);
const exit = await helper.close();
world.remove();
const worldRemoved = !existsSync(world.dir);
console.log(JSON.stringify({ form: "esm-ts", packageVersion, protocol, status, badArgument, events, worldRemoved, state: helper.state, exitCode: exit.code }));
