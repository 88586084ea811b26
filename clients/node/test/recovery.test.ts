// What a host relies on when a helper stops answering or dies: kill() and
// restart() from its watchdog, the state, the "close" event, a restart after
// death without a new client, and reads sent again to the next helper.
import assert from "node:assert/strict";
import { once } from "node:events";
import { existsSync } from "node:fs";
import { test } from "node:test";

import { NativeHelper, type HelperExit, type HelperRestart, type MicProcess } from "native-helper-client";

import { World, demoSystem, fakeHelper, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

test("kill() and restart(): the state says where the client stands, and the same client and listeners carry on", HANG, async () => {
  const world = new World(demoSystem());
  world.copyFromRepo("examples/world/root", "root");
  const helper = startHelper(world); // no automatic restart
  const states: string[] = [];
  const lists: number[][] = [];
  helper.on("exit", () => states.push(`exit:${helper.state}`));
  helper.on("restart", () => states.push(`restart:${helper.state}`));
  helper.on("mic.changed", (processes: MicProcess[]) => lists.push(processes.map((p) => p.pid)));
  let closes = 0;
  helper.on("close", () => (closes += 1));
  try {
    assert.equal(helper.state, "running");
    assert.equal(await helper.micWatch(true), true);

    // The watchdog's kill: the helper is down, and stays down.
    const exited = once(helper, "exit") as Promise<[HelperExit]>;
    assert.equal(helper.kill(), true);
    assert.deepEqual((await exited)[0], { code: null, signal: "SIGTERM", restarting: false });
    assert.equal(helper.state, "exited");
    assert.equal(helper.kill(), false);
    await assert.rejects(helper.hello(), { code: "exited", exitCode: null, signal: "SIGTERM" });

    // Started again without a new client: the watcher is on again, the listeners hear it.
    assert.deepEqual(await helper.restart(), { attempt: 0, delayMs: 0 });
    assert.equal(helper.state, "running");
    assert.deepEqual(await helper.hello(), { version: 1, micWatch: true, micActive: true });
    assert.deepEqual(lists, [[612, 4242], [612, 4242]]);

    // restart() on a running helper replaces it at once.
    const pid = helper.pid;
    assert.deepEqual(await helper.restart(), { attempt: 0, delayMs: 0 });
    assert.notEqual(helper.pid, pid);
    assert.equal((await helper.hello()).version, 1);
    assert.deepEqual(states, ["exit:exited", "restart:running", "exit:restarting", "restart:running"]);

    const closed = once(helper, "close") as Promise<[HelperExit]>;
    assert.equal((await helper.close()).code, 0);
    assert.equal((await closed)[0].code, 0);
    assert.equal(helper.state, "closed");
    await assert.rejects(helper.restart(), { code: "closed" });
    assert.equal(helper.kill(), false);
    assert.equal(closes, 1);
  } finally {
    await helper.close();
    world.remove();
  }
});

test("Symbol.asyncDispose closes the client", HANG, async (t) => {
  const dispose = (Symbol as { asyncDispose?: symbol }).asyncDispose;
  if (dispose === undefined) return t.skip("this Node has no Symbol.asyncDispose");
  const world = new World();
  const helper = startHelper(world);
  try {
    const closed = once(helper, "close");
    await (helper as unknown as Record<symbol, () => Promise<void>>)[dispose]?.();
    await closed;
    assert.equal(helper.state, "closed");
  } finally {
    world.remove();
  }
});

// Whether each request type is sent again to the next helper with `retry`:
// only those that read and change nothing.
const retried: Array<[string, Record<string, unknown>, boolean]> = [
  ["hello", {}, true],
  ["calendar.status", {}, true],
  ["calendar.list", {}, true],
  ["calendar.events", { from: "2024-05-01T00:00:00Z", to: "2024-05-02T00:00:00Z" }, true],
  ["app.icon", { bundleId: "com.example.jotter" }, true],
  ["app.windowTitles", { bundleIds: [] }, true],
  ["calendar.request", {}, false],
  ["mic.watch", { on: false }, false],
  ["app.setIcon", { path: "/Applications/Jotter.app" }, false],
];

test("retry sends reads again to the next helper, and never what changes something", HANG, async () => {
  const world = new World();
  const sent: string[] = [];
  // The first helper reads and never answers; the next answers everything.
  const helper = new NativeHelper({
    path: fakeHelper(world.dir),
    env: { ...process.env, FAKE_MODE: "echo", FAKE_FIRST_SILENT: world.path("first") },
    restart: { initialDelayMs: 0 },
    retry: 1,
    trace: (direction, line) => direction === "sent" && sent.push(JSON.parse(line).type as string),
  });
  try {
    const outcomes = retried.map(([type, args]) =>
      helper.requestAny(type, args).then(
        (result) => (result as { type: string }).type,
        (error: { code: string }) => error.code,
      ),
    );
    // A request that asks for no retry is not retried.
    const notRetried = helper.hello({ retry: 0 }).catch((error: { code: string }) => error.code);
    // All sent, and the first helper running.
    while (!existsSync(world.path("first"))) await new Promise((resolve) => setTimeout(resolve, 10));
    assert.equal(sent.length, retried.length + 1);
    const restarted = once(helper, "restart") as Promise<[HelperRestart]>;
    helper.kill("SIGKILL");
    assert.deepEqual(
      await Promise.all(outcomes),
      retried.map(([type, , again]) => (again ? type : "exited")),
    );
    assert.equal(await notRetried, "exited");
    assert.deepEqual((await restarted)[0], { attempt: 1, delayMs: 100 });
    assert.deepEqual(
      sent.slice(retried.length + 1),
      retried.filter(([, , again]) => again).map(([type]) => type),
    );
  } finally {
    await helper.close();
    world.remove();
  }
});

test("restarts back off from a floor, and stop after the last attempt", HANG, async () => {
  const world = new World();
  // A helper that exits at once, every time; a first wait of 0 is raised to the floor.
  const helper = new NativeHelper({
    path: fakeHelper(world.dir),
    env: { ...process.env, FAKE_MODE: "exit" },
    restart: { initialDelayMs: 0, maxDelayMs: 400, maxAttempts: 3 },
  });
  try {
    const restarts: HelperRestart[] = [];
    helper.on("restart", (restart) => restarts.push(restart));
    const request = assert.rejects(helper.hello(), { code: "exited", message: /status 3/, exitCode: 3, signal: null });
    let exit: HelperExit;
    do [exit] = (await once(helper, "exit")) as [HelperExit];
    while (exit.restarting);
    assert.deepEqual(exit, { code: 3, signal: null, restarting: false });
    assert.equal(helper.state, "exited");
    assert.deepEqual(restarts.map((r) => [r.attempt, r.delayMs]), [[1, 100], [2, 200], [3, 400]]);
    await request;
    await assert.rejects(helper.hello(), { code: "exited" });
  } finally {
    await helper.close();
    world.remove();
  }
});
