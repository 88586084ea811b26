// What the client tells a host about a helper: its standard error, how it
// ended (as fields of the errors), every line through a trace hook; and a
// lifecycle that ends cleanly (push iterators end on close, one AbortSignal
// shared by many requests adds one listener).
import assert from "node:assert/strict";
import { getEventListeners, once } from "node:events";
import { test } from "node:test";

import { NativeHelper, NativeHelperError, type HelperExit, type MicProcess } from "native-helper-client";

import { World, demoSystem, fakeHelper, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

test("the helper's standard error reaches the host, piped or through a callback, and each exit keeps its tail", HANG, async () => {
  const world = new World();
  const text = "dyld: Library not loaded\n";
  const modes: Array<[string, (heard: string[]) => "pipe" | ((t: string) => void)]> = [
    ["pipe", () => "pipe"],
    ["callback", (heard) => (t: string) => heard.push(t)],
  ];
  for (const [name, mode] of modes) {
    const heard: string[] = [];
    const helper = new NativeHelper({
      path: fakeHelper(world.dir),
      env: { ...process.env, FAKE_MODE: "exit", FAKE_STDERR: text },
      stderr: mode(heard),
    });
    helper.on("stderr", (t) => heard.push(t));
    const exited = once(helper, "exit") as Promise<[HelperExit]>;
    await assert.rejects(helper.hello(), { code: "exited", exitCode: 3, signal: null }, name);
    assert.deepEqual((await exited)[0], { code: 3, signal: null, stderr: text, restarting: false }, name);
    assert.equal(heard.join(""), text, name);
    await helper.close();
  }
  world.remove();
});

test("a helper that cannot be started: the spawn error is a field of every rejection", HANG, async () => {
  const helper = new NativeHelper({ path: "/nonexistent/native-helper" });
  await assert.rejects(helper.hello(), (error: unknown) => {
    assert.ok(error instanceof NativeHelperError);
    assert.equal(error.code, "exited");
    assert.equal(error.exitCode, null);
    assert.equal((error.spawnError as NodeJS.ErrnoException).code, "ENOENT");
    return true;
  });
  await assert.rejects(helper.restart(), (error: NativeHelperError) => (error.spawnError as NodeJS.ErrnoException).code === "ENOENT");
  await helper.close();
});

test("the trace hook sees every line sent and received, pushes among them", HANG, async () => {
  const world = new World(demoSystem());
  world.copyFromRepo("examples/world/root", "root");
  const lines: Array<[string, unknown]> = [];
  const helper = startHelper(world, { trace: (direction, line) => lines.push([direction, JSON.parse(line)]) });
  try {
    await helper.hello();
    await helper.micWatch(true);
    assert.deepEqual(
      lines.map(([direction, message]) => [direction, Object.keys(message as object).join(",")]),
      [
        ["sent", "id,type"],
        ["received", "id,result"],
        ["sent", "id,on,type"],
        ["received", "push,processes"],
        ["received", "id,result"],
      ],
    );
    assert.deepEqual(lines[0], ["sent", { id: 1, type: "hello" }]);
  } finally {
    await helper.close();
    world.remove();
  }
});

test("a pushes() iterator yields typed pushes and ends when the client closes", HANG, async () => {
  const world = new World(demoSystem());
  world.copyFromRepo("examples/world/root", "root");
  const helper = startHelper(world);
  const seen: number[][] = [];
  const loop = (async () => {
    for await (const [processes] of helper.pushes("mic.changed")) seen.push(processes.map((p: MicProcess) => p.pid));
  })();
  try {
    assert.equal(await helper.micWatch(true), true);
  } finally {
    await helper.close();
    world.remove();
  }
  await loop;
  assert.deepEqual(seen, [[612, 4242]]);
  // One made after the end has ended already.
  assert.deepEqual(await helper.pushes("calendar.changed").next(), { value: undefined, done: true });
});

test("one AbortSignal shared by many requests adds one listener, warns of nothing, and aborts them all", HANG, async () => {
  const world = new World();
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "silent" } });
  const warnings: Error[] = [];
  const onWarning = (warning: Error): number => warnings.push(warning);
  process.on("warning", onWarning);
  try {
    const abort = new AbortController();
    const requests = Array.from({ length: 200 }, () => helper.hello({ signal: abort.signal }));
    assert.equal(getEventListeners(abort.signal, "abort").length, 1);
    abort.abort();
    for (const request of requests) await assert.rejects(request, { code: "aborted" });
    assert.equal(getEventListeners(abort.signal, "abort").length, 0);
    // A signal that outlives its requests keeps no listener of the client's.
    const longLived = new AbortController();
    await assert.rejects(helper.hello({ signal: longLived.signal, timeoutMs: 20 }), { code: "timeout" });
    assert.equal(getEventListeners(longLived.signal, "abort").length, 0);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(warnings, []);
  } finally {
    process.off("warning", onWarning);
    await helper.close();
    world.remove();
  }
});
