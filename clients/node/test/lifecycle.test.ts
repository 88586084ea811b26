// The helper's end: killed mid-request, restarted, closed; and requests that
// are aborted or run out of time.
import assert from "node:assert/strict";
import { once } from "node:events";
import { test } from "node:test";

import { NativeHelper, type HelperExit, type HelperRestart, type MicProcess } from "native-helper-client";

import { World, demoSystem, fakeHelper, helperBinary, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

// A user who takes a minute to answer the permission prompt.
const slowUser = { calendar: { authorization: "notDetermined", onRequest: { becomes: "fullAccess", afterMs: 60_000 } } };

test("a helper killed mid-request rejects what it had not answered, and every later request", HANG, async () => {
  const world = new World(slowUser);
  const helper = startHelper(world);
  try {
    const waiting = helper.calendarRequest();
    assert.equal(await helper.calendarStatus(), "notDetermined");
    const exited = once(helper, "exit") as Promise<[HelperExit]>;
    process.kill(helper.pid as number, "SIGKILL");
    await assert.rejects(waiting, { code: "exited", message: /SIGKILL/ });
    assert.deepEqual((await exited)[0], { code: null, signal: "SIGKILL", restarting: false });
    assert.equal(helper.pid, undefined);
    await assert.rejects(helper.hello(), { code: "exited" });
    assert.equal((await helper.close()).signal, "SIGKILL");
  } finally {
    world.remove();
  }
});

test("a helper that cannot be started rejects requests, and nothing is thrown", HANG, async () => {
  const helper = new NativeHelper({ path: "/nonexistent/native-helper" });
  const exited = once(helper, "exit") as Promise<[HelperExit]>;
  await assert.rejects(helper.hello(), { code: "exited", message: /could not be started/ });
  const [exit] = await exited;
  assert.equal((exit.error as NodeJS.ErrnoException).code, "ENOENT");
  assert.equal(exit.restarting, false);
});

test("restart: a new helper, the microphone watcher on again, and the host told", HANG, async () => {
  const world = new World({ ...demoSystem(), ...slowUser });
  world.copyFromRepo("examples/world/root", "root");
  const helper = startHelper(world, { restart: { initialDelayMs: 100 } });
  try {
    assert.equal(await helper.micWatch(true), true);
    const firstPid = helper.pid;
    const waiting = helper.calendarRequest();
    assert.equal(await helper.calendarStatus(), "notDetermined");

    const exited = once(helper, "exit") as Promise<[HelperExit]>;
    const restarted = once(helper, "restart") as Promise<[HelperRestart]>;
    const micAgain = once(helper, "mic.changed") as Promise<[MicProcess[]]>;
    process.kill(firstPid as number, "SIGKILL");
    await assert.rejects(waiting, { code: "exited" });
    assert.deepEqual((await exited)[0], { code: null, signal: "SIGKILL", restarting: true });
    // Sent while no helper runs: waits for the next one.
    const meanwhile = helper.hello();
    assert.deepEqual((await restarted)[0], { attempt: 1, delayMs: 100 });
    assert.notEqual(helper.pid, firstPid);
    assert.deepEqual((await micAgain)[0].map((p) => p.pid), [612, 4242]);
    assert.deepEqual(await meanwhile, { version: 1, micWatch: true, micActive: true });
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("close ends the helper's input, waits for its exit and rejects what is left", HANG, async () => {
  const world = new World(slowUser);
  // One request in flight at most: the status request holds the next one
  // back in the client (the pending permission request holds no place).
  const helper = startHelper(world, { maxInFlight: 1 });
  const waiting = helper.calendarRequest();
  const sent = helper.calendarStatus();
  const queued = helper.calendarList();
  const closed = helper.close();
  assert.equal(helper.close(), closed);
  await assert.rejects(queued, { code: "closed" });
  assert.equal(await sent, "notDetermined");
  await assert.rejects(helper.hello(), { code: "closed" });
  assert.deepEqual(await closed, { code: 0, signal: null, restarting: false });
  await assert.rejects(waiting, { code: "closed" });
  world.remove();
});

test("close kills a helper that does not exit in time", HANG, async () => {
  const world = new World();
  // The fake reads nothing, so it never sees its input end; it acts on
  // SIGTERM (a stopped helper, which does not, is in hung.test.ts).
  const helper = new NativeHelper({
    path: fakeHelper(world.dir),
    env: { ...process.env, FAKE_MODE: "silent", FAKE_WAIT_FOR: world.path("never") },
  });
  const unanswered = helper.hello();
  const exit = await helper.close({ timeoutMs: 200 });
  assert.equal(exit.signal, "SIGTERM");
  assert.equal(exit.reason, "it did not exit within 200 ms of the end of its input");
  await assert.rejects(unanswered, { code: "closed" });
  world.remove();
});

test("abort: before sending, and while the helper works on the request", HANG, async () => {
  const world = new World(slowUser);
  const helper = startHelper(world);
  try {
    const reason = new Error("the window closed");
    await assert.rejects(helper.hello({ signal: AbortSignal.abort(reason) }), (error: Error) => {
      assert.equal((error as { code?: string }).code, "aborted");
      assert.equal(error.cause, reason);
      return true;
    });
    const abort = new AbortController();
    const waiting = helper.calendarRequest({ signal: abort.signal });
    assert.equal(await helper.calendarStatus(), "notDetermined");
    abort.abort();
    await assert.rejects(waiting, { code: "aborted" });
    // Its late reply, and the helper, stay harmless.
    assert.equal((await helper.hello()).version, 1);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("timeout: per request, and the client's default for every type but calendar.request", HANG, async () => {
  const world = new World(slowUser);
  const helper = startHelper(world);
  const silent = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "silent" }, timeoutMs: 100 });
  try {
    await assert.rejects(helper.calendarRequest({ timeoutMs: 100 }), { code: "timeout" });
    assert.equal(await helper.calendarStatus(), "notDetermined"); // still answering
    await assert.rejects(silent.calendarStatus(), { code: "timeout", requestType: "calendar.status" });
    await assert.rejects(silent.requestAny("x", {}, { timeoutMs: 50 }), { code: "timeout" });
  } finally {
    assert.equal((await helper.close()).code, 0);
    await silent.close();
    world.remove();
  }
});
