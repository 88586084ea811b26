// A host written in TypeScript and compiled to CommonJS ("module": "commonjs"),
// as many Electron main processes are: its imports become require(). Builds a
// world with the test kit and prints what it saw as one line of JSON.
import { once } from "node:events";
import { existsSync } from "node:fs";

import { NativeHelper, NativeHelperError, type HelloResult, type HelperExit, type MicProcess } from "native-helper-client";
import { createWorld } from "native-helper-client/testing";

async function main(): Promise<void> {
  // The form the README once advised; compiled to CommonJS it is a require() too.
  const loaded = await import("native-helper-client");
  const { version: packageVersion } = require("native-helper-client/package.json") as { version: string };
  const world = createWorld();
  world.setPermission("calendar", "denied");
  const standUp = world.addCalendar({ title: "Work" }).addEvent({ title: "Stand-up", start: "in 10 minutes" });
  const helper = new NativeHelper({ path: process.env.NATIVE_HELPER_BINARY as string, env: world.env() });
  helper.on("mic.changed", (processes: MicProcess[]) => void processes.length);
  helper.on("exit", (exit: HelperExit) => void exit.code);
  if (process.argv.length < 0) {
    // Never run: what the declarations must refuse.
    // @ts-expect-error: no such request type
    void helper.request("calendar.lst");
    // @ts-expect-error: no such event
    helper.on("mic.change", () => {});
  }
  const hello: HelloResult = await helper.hello();
  const protocol: 1 = hello.version;
  const status = await helper.request("calendar.status");
  const error: unknown = await helper.micWatch("true" as unknown as boolean).catch((e: unknown) => e);
  const badArgument = error instanceof NativeHelperError && error instanceof loaded.NativeHelperError && error.code === "bad-argument";
  const changed = once(helper, "calendar.changed");
  world.setPermission("calendar", "fullAccess");
  await changed;
  const events = (await helper.calendarEvents({ from: new Date(), to: world.time("in 1 hour") })).map((event) => event.id === standUp.id && event.title);
  const exit = await helper.close();
  world.remove();
  const worldRemoved = !existsSync(world.dir);
  console.log(JSON.stringify({ form: "cjs-ts", packageVersion, protocol, status, badArgument, events, worldRemoved, state: helper.state, exitCode: exit.code }));
}

void main();
