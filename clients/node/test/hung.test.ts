// A helper that does not go: kill() and close() follow SIGTERM with SIGKILL
// when the helper is stopped, and the watchdog ends (and, with `restart`,
// replaces) one that stopped answering.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { test } from "node:test";

import { NativeHelper, SIGKILL_DELAY_MS, type HelperExit, type HelperRestart } from "native-helper-client";

import { World, fakeHelper, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

function gone(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return false;
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === "ESRCH";
  }
}

// Whether every thread of the process has stopped. SIGSTOP stops each
// thread when it next runs; a signal that finds one still running is acted on.
function stopped(pid: number): boolean {
  const tasks = `/proc/${pid}/task`;
  if (!existsSync(tasks)) return execFileSync("ps", ["-o", "state=", "-p", String(pid)], { encoding: "utf8" }).trim().startsWith("T");
  return readdirSync(tasks).every((task) => {
    // The state follows the name in parentheses, which may hold ")".
    const stat = readFileSync(`${tasks}/${task}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("T");
  });
}

async function stop(pid: number): Promise<void> {
  process.kill(pid, "SIGSTOP");
  while (!stopped(pid)) await new Promise((resolve) => setTimeout(resolve, 5));
}

// How the client is told to end a stopped helper, and the exit that follows.
const endings: Array<[string, (helper: NativeHelper) => unknown, RegExp, "exited" | "closed"]> = [
  ["kill()", (helper) => assert.equal(helper.kill(), true), /did not end within 1000 ms of SIGTERM/, "exited"],
  ["kill(\"SIGINT\")", (helper) => assert.equal(helper.kill("SIGINT"), true), /did not end within 1000 ms of SIGINT/, "exited"],
  ["close({ timeoutMs: 100 })", (helper) => void helper.close({ timeoutMs: 100 }), /did not exit within 100 ms of the end of its input/, "closed"],
];

test("kill() and close() end a stopped helper: SIGTERM, then SIGKILL after SIGKILL_DELAY_MS", HANG, async () => {
  assert.equal(SIGKILL_DELAY_MS, 1000);
  const world = new World();
  try {
    for (const [name, end, reason, code] of endings) {
      const helper = startHelper(world);
      await helper.hello();
      const pid = helper.pid as number;
      await stop(pid);
      const unanswered = helper.hello().catch((error: unknown) => error);
      const exited = once(helper, "exit") as Promise<[HelperExit]>;
      end(helper);
      const [exit] = await exited;
      assert.equal(exit.signal, "SIGKILL", name);
      assert.match(exit.reason ?? "", reason, name);
      const error = (await unanswered) as { code: string; signal: string; message: string };
      assert.deepEqual([error.code, error.signal], [code, "SIGKILL"], name);
      assert.match(error.message, reason, name);
      assert.ok(gone(pid), name);
      await helper.close();
    }
  } finally {
    world.remove();
  }
});

test("kill() with a signal that does not ask the helper to end only sends it", HANG, async () => {
  const world = new World();
  const helper = startHelper(world);
  try {
    await helper.hello();
    const exits: HelperExit[] = [];
    helper.on("exit", (exit) => exits.push(exit));
    assert.equal(helper.kill("SIGSTOP"), true);
    await new Promise((resolve) => setTimeout(resolve, SIGKILL_DELAY_MS + 500));
    assert.equal(helper.kill("SIGCONT"), true);
    assert.equal((await helper.hello()).version, 1);
    assert.deepEqual(exits, []);
  } finally {
    assert.deepEqual(await helper.close(), { code: 0, signal: null, restarting: false });
    world.remove();
  }
});

test("the watchdog replaces a helper that stopped answering, and what it had not answered is retried", HANG, async () => {
  const world = new World({ calendar: { authorization: "denied" } });
  const helper = startHelper(world, { watchdogMs: 200, restart: { initialDelayMs: 100 }, retry: 1 });
  try {
    await helper.hello();
    const pid = helper.pid as number;
    const exited = once(helper, "exit") as Promise<[HelperExit]>;
    const restarted = once(helper, "restart") as Promise<[HelperRestart]>;
    await stop(pid);
    const status = helper.calendarStatus();
    const [exit] = await exited;
    assert.deepEqual({ ...exit, reason: undefined }, { code: null, signal: "SIGKILL", reason: undefined, restarting: true });
    assert.match(exit.reason ?? "", /did not answer "hello" within 200 ms/);
    assert.deepEqual((await restarted)[0], { attempt: 1, delayMs: 100 });
    assert.equal(await status, "denied");
    assert.ok(gone(pid));
    assert.notEqual(helper.pid, pid);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("the watchdog leaves a helper that answers alone", HANG, async () => {
  const world = new World();
  const hellos: number[] = [];
  let answered = 0;
  let enough: () => void = () => {};
  const threeAnswered = new Promise<void>((resolve) => (enough = resolve));
  const helper = startHelper(world, {
    watchdogMs: 50,
    trace: (direction, line) => {
      const message = JSON.parse(line) as { id: number; type?: string };
      if (direction === "sent" && message.type === "hello") hellos.push(message.id);
      else if (direction === "received" && hellos.includes(message.id) && ++answered === 3) enough();
    },
  });
  const exits: HelperExit[] = [];
  helper.on("exit", (exit) => exits.push(exit));
  try {
    const pid = helper.pid;
    await threeAnswered;
    assert.deepEqual(exits, []);
    assert.equal(helper.pid, pid);
    assert.equal(helper.state, "running");
  } finally {
    assert.deepEqual(await helper.close(), { code: 0, signal: null, restarting: false });
    world.remove();
  }
});

test("a helper that hangs every time is restarted by the backoff's rules, and not past maxAttempts", HANG, async () => {
  const world = new World();
  // The fake reads every request and answers none.
  const cases: Array<[string, Partial<ConstructorParameters<typeof NativeHelper>[0]>, boolean[]]> = [
    ["without restart", {}, [false]],
    ["one restart at most", { restart: { initialDelayMs: 100, maxAttempts: 1 } }, [true, false]],
  ];
  try {
    for (const [name, options, restarting] of cases) {
      const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "silent" }, watchdogMs: 100, ...options });
      const exits: HelperExit[] = [];
      helper.on("exit", (exit) => exits.push(exit));
      const unanswered = helper.calendarList().catch((error: unknown) => error);
      while (exits.length < restarting.length || helper.state !== "exited") await once(helper, "exit");
      assert.deepEqual(exits.map((exit) => exit.restarting), restarting, name);
      for (const exit of exits) {
        assert.equal(exit.signal, "SIGTERM", name);
        assert.match(exit.reason ?? "", /did not answer "hello" within 100 ms/, name);
      }
      const error = (await unanswered) as { code: string; message: string };
      assert.equal(error.code, "exited", name);
      assert.match(error.message, /did not answer "hello"/, name);
      await assert.rejects(helper.hello(), { code: "exited" }, name);
      await helper.close();
    }
  } finally {
    world.remove();
  }
});
