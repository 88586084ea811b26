// What a broken helper, a wrong path or a wrong option does to a host: never
// an exception from the client, and never unbounded memory.
import assert from "node:assert/strict";
import { once } from "node:events";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { MAX_LINE_BYTES, NativeHelper, NativeHelperError, type HelperExit, type NativeHelperOptions } from "native-helper-client";

import { World, fakeHelper, helperBinary } from "./support/world.js";

const HANG = { timeout: 60_000 };

// [the error, the options that cause it]: spawn() reports some of these as an
// "error" event and throws the others; the host sees every one the same way.
function spawnFailures(world: World): Array<[string, Pick<NativeHelperOptions, "path" | "env">]> {
  writeFileSync(world.path("not-executable"), "", { mode: 0o644 });
  return [
    ["ENOENT", { path: "/nonexistent/native-helper" }],
    ["EACCES", { path: world.path("not-executable") }],
    ["ENOTDIR", { path: join(world.path("not-executable"), "native-helper") }],
    ["ENAMETOOLONG", { path: join(world.dir, "n".repeat(5000)) }],
    ["E2BIG", { path: helperBinary, env: { HUGE: "x".repeat(1 << 20) } }],
  ];
}

test("a helper that cannot be started: nothing thrown, an exit with the error on a later tick, no endless restarts", HANG, async () => {
  const world = new World();
  try {
    for (const [code, options] of spawnFailures(world)) {
      let helper: NativeHelper | undefined;
      assert.doesNotThrow(() => (helper = new NativeHelper({ ...options, restart: { initialDelayMs: 100 } })), code);
      const client = helper as NativeHelper;
      const restarts: unknown[] = [];
      client.on("restart", (restart) => restarts.push(restart));
      // Listeners added after the constructor returned hear the exit.
      const exited = once(client, "exit") as Promise<[HelperExit]>;
      await assert.rejects(client.hello(), (error: NativeHelperError) => {
        assert.equal(error.code, "exited", code);
        assert.equal((error.spawnError as NodeJS.ErrnoException | undefined)?.code, code);
        return true;
      });
      const [exit] = await exited;
      assert.equal((exit.error as NodeJS.ErrnoException | undefined)?.code, code);
      // It cannot heal: no restart follows.
      assert.equal(exit.restarting, false, code);
      assert.equal(client.state, "exited", code);
      await assert.rejects(client.restart(), { code: "exited" }, code);
      assert.deepEqual(restarts, [], code);
      assert.equal((await client.close()).code, null, code);
    }
  } finally {
    world.remove();
  }
});

test("a helper that writes a line longer than any reply is ended, and what it had not answered rejects", HANG, async () => {
  const world = new World();
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "flood" } });
  try {
    const exited = once(helper, "exit") as Promise<[HelperExit]>;
    await assert.rejects(helper.hello(), { code: "exited", message: new RegExp(`line longer than ${MAX_LINE_BYTES} bytes`) });
    const [exit] = await exited;
    assert.equal(exit.signal, "SIGKILL");
    assert.match(exit.reason ?? "", /line longer than/);
    assert.equal(MAX_LINE_BYTES, 68 * 1024 * 1024);
  } finally {
    await helper.close();
    world.remove();
  }
});

// [what is wrong, the options]: refused as the same values are per request.
const wrongOptions: Array<[RegExp, Record<string, unknown>]> = [
  [/timeoutMs must be a number of milliseconds, 0 or more, not a string/, { timeoutMs: "100" }],
  [/timeoutMs must be a number of milliseconds/, { timeoutMs: Number.NaN }],
  [/timeoutMs must be a number of milliseconds/, { timeoutMs: -1 }],
  [/watchdogMs must be a number of milliseconds, 0 or more, not a string/, { watchdogMs: "100" }],
  [/watchdogMs must be a number of milliseconds/, { watchdogMs: -1 }],
  [/retry must be a number, 0 or more/, { retry: -1 }],
  [/retry must be a number/, { retry: "2" }],
  [/maxInFlight must be a number, 1 or more/, { maxInFlight: Number.NaN }],
  [/maxInFlight must be a number, 1 or more/, { maxInFlight: 0 }],
  [/restart must be an object/, { restart: "yes" }],
  [/restart.initialDelayMs must be a number of milliseconds/, { restart: { initialDelayMs: Number.NaN } }],
  [/restart.maxAttempts must be a number, 0 or more/, { restart: { maxAttempts: -1 } }],
  [/stderr must be "ignore", "inherit", "pipe" or a function, not a string/, { stderr: "file" }],
  [/trace must be a function/, { trace: true }],
  [/env must be an object/, { env: "PATH=/bin" }],
  [/path must be a non-empty string, not undefined/, { path: undefined }],
  [/path must be a non-empty string/, { path: "" }],
];

test("wrong client options throw a TypeError at construction, naming the option", () => {
  for (const [message, options] of wrongOptions) {
    assert.throws(() => new NativeHelper({ path: "/nonexistent/native-helper", ...options } as NativeHelperOptions), { name: "TypeError", message }, String(message));
  }
  assert.throws(() => new NativeHelper(null as unknown as NativeHelperOptions), { name: "TypeError", message: /the options must be an object/ });
});

test("client options at their bounds are taken", HANG, async () => {
  for (const options of [{ timeoutMs: 0 }, { timeoutMs: Infinity }, { retry: 0 }, { maxInFlight: 1 }, { restart: { maxAttempts: 0 } }, { watchdogMs: 0 }, { watchdogMs: Infinity }]) {
    const helper = new NativeHelper({ path: "/nonexistent/native-helper", ...options });
    await helper.close();
  }
});

test("pushes(): next() called twice before a push waits for two, and many iterators share one listener", HANG, async () => {
  const world = new World();
  // Each answer of this fake comes after a "calendar.changed" push.
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "echo", FAKE_GARBAGE: "1" } });
  const warnings: Error[] = [];
  const onWarning = (warning: Error): number => warnings.push(warning);
  process.on("warning", onWarning);
  try {
    const iterators = Array.from({ length: 12 }, () => helper.pushes("calendar.changed"));
    assert.equal(helper.listenerCount("calendar.changed"), 1);
    assert.equal(helper.listenerCount("close"), 1);
    const first = iterators[0] as AsyncIterableIterator<[]>;
    const both = [first.next(), first.next()];
    await helper.requestAny("probe");
    await helper.requestAny("probe");
    assert.deepEqual(await Promise.all(both), [
      { value: [], done: false },
      { value: [], done: false },
    ]);
    const waiting = first.next();
    await (iterators[1] as AsyncIterableIterator<[]>).return?.();
    assert.equal(helper.listenerCount("calendar.changed"), 1);
    await helper.close();
    assert.deepEqual(await waiting, { value: undefined, done: true });
    assert.equal(helper.listenerCount("calendar.changed"), 0);
    assert.equal(helper.listenerCount("close"), 0);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(warnings, []);
  } finally {
    process.off("warning", onWarning);
    await helper.close();
    world.remove();
  }
});

test("an exited rejection carries the end of the helper's standard error", HANG, async () => {
  const world = new World();
  const text = "dyld: Symbol not found\n";
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "exit", FAKE_STDERR: text }, stderr: "pipe" });
  try {
    await assert.rejects(helper.hello(), { code: "exited", exitCode: 3, stderr: text });
    await assert.rejects(helper.hello(), { code: "exited", stderr: text });
  } finally {
    await helper.close();
    world.remove();
  }
});
