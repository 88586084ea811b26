// A host in plain CommonJS JavaScript, its world built with the test kit.
// Prints what it saw as one line of JSON.
"use strict";
const { once } = require("node:events");
const { existsSync } = require("node:fs");
const { NativeHelper, NativeHelperError } = require("native-helper-client");
const { createWorld } = require("native-helper-client/testing");
const { version: packageVersion } = require("native-helper-client/package.json");

async function main() {
  const world = createWorld();
  world.setPermission("calendar", "denied");
  const standUp = world.addCalendar({ title: "Work" }).addEvent({ title: "Stand-up", start: "in 10 minutes" });
  const helper = new NativeHelper({ path: process.env.NATIVE_HELPER_BINARY, env: world.env() });
  const hello = await helper.hello();
  const status = await helper.request("calendar.status");
  const error = await helper.micWatch("true").catch((e) => e);
  const badArgument = error instanceof NativeHelperError && error.code === "bad-argument";
  const changed = once(helper, "calendar.changed");
  world.setPermission("calendar", "fullAccess");
  await changed;
  const events = (await helper.calendarEvents({ from: new Date(), to: world.time("in 1 hour") })).map((event) => event.id === standUp.id && event.title);
  const exit = await helper.close();
  world.remove();
  const worldRemoved = !existsSync(world.dir);
  console.log(JSON.stringify({ form: "plain-cjs", packageVersion, protocol: hello.version, status, badArgument, events, worldRemoved, state: helper.state, exitCode: exit.code }));
}

main();
