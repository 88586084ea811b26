// A ready signal, a client that lets a command-line host end, and aborts
// that code written for AbortError recognises.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { NativeHelper, NativeHelperError, type NativeHelperOptions } from "native-helper-client";

import { World, fakeHelper, helperBinary, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };
const packageDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");

test("NativeHelper.start resolves once the helper answers, and rejects with the client closed when it cannot", HANG, async () => {
  const world = new World();
  try {
    const helper = await NativeHelper.start({ path: helperBinary, env: { ...process.env, NATIVE_HELPER_WORLD: world.dir } });
    assert.equal(helper.state, "running");
    assert.equal(typeof helper.pid, "number");
    assert.equal((await helper.close()).code, 0);

    const failures: Array<[string, NativeHelperOptions, Record<string, unknown>]> = [
      ["no such file", { path: "/nonexistent/native-helper" }, { code: "exited", exitCode: null }],
      ["exits at once", { path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "exit" } }, { code: "exited", exitCode: 3 }],
      ["wrong options", { path: helperBinary, timeoutMs: -1 }, { name: "TypeError" }],
    ];
    for (const [name, options, expected] of failures) await assert.rejects(NativeHelper.start(options), expected, name);
  } finally {
    world.remove();
  }
});

// The kinds of handle that keep Node running, counted.
function activeHandles(kind: string): number {
  // Node 17.3 and later; @types/node 18 does not declare it.
  const info = (process as unknown as { getActiveResourcesInfo(): string[] }).getActiveResourcesInfo();
  return info.filter((resource) => resource === kind).length;
}

test("unref() lets go of the helper while no request waits, ref() holds it again", HANG, async () => {
  const world = new World();
  const helper = startHelper(world);
  try {
    await helper.hello();
    const held = activeHandles("ProcessWrap");
    assert.equal(helper.unref(), helper);
    assert.equal(activeHandles("ProcessWrap"), held - 1);
    // A request holds it until its reply.
    const reply = helper.hello();
    assert.equal(activeHandles("ProcessWrap"), held);
    await reply;
    assert.equal(activeHandles("ProcessWrap"), held - 1);
    helper.ref();
    assert.equal(activeHandles("ProcessWrap"), held);
  } finally {
    await helper.close();
    world.remove();
  }
});

test("a command-line host with an unref'd client ends by itself, after its request is answered", HANG, async () => {
  const world = new World();
  try {
    // The watchdog's timers and "hello"s do not keep it running either.
    for (const options of ["", "watchdogMs: 20, "]) {
      const script = world.path("host.cjs");
      writeFileSync(
        script,
        [
          `const { NativeHelper } = require(${JSON.stringify(join(packageDir, "dist", "index.cjs"))});`,
          `const helper = new NativeHelper({ ${options}path: process.argv[2], env: { ...process.env, NATIVE_HELPER_WORLD: process.argv[3] } }).unref();`,
          "helper.hello().then((hello) => console.log(JSON.stringify(hello)));",
          "",
        ].join("\n"),
      );
      const { stdout, stderr } = await promisify(execFile)(process.execPath, [script, helperBinary, world.dir]);
      assert.equal(JSON.parse(stdout).version, 1, options);
      assert.equal(stderr, "", options);
    }
  } finally {
    world.remove();
  }
});

test("an aborted request rejects with an AbortError that keeps its code", HANG, async () => {
  const helper = new NativeHelper({ path: "/nonexistent/native-helper" });
  const reason = new Error("the window closed");
  await assert.rejects(helper.hello({ signal: AbortSignal.abort(reason) }), (error: unknown) => {
    assert.ok(error instanceof NativeHelperError);
    assert.equal(error.name, "AbortError");
    assert.equal(error.code, "aborted");
    assert.equal(error.cause, reason);
    return true;
  });
  await assert.rejects(helper.hello(), { name: "NativeHelperError", code: "exited" });
  await helper.close();
});
