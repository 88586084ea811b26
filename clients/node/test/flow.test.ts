// Many requests at once: replies matched by id, the helper's read-ahead bound,
// a full input pipe, and output that is no message.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { test } from "node:test";

import { HELPER_READ_AHEAD, NativeHelper, NativeHelperError } from "native-helper-client";

import { World, fakeHelper, startHelper } from "./support/world.js";

const HANG = { timeout: 120_000 };

test("5,000 requests in flight each get their own reply", HANG, async () => {
  // Fifty running applications with one window each, so that every reply
  // tells which request it answers.
  const running = Array.from({ length: 50 }, (_, k) => ({ bundleId: `com.example.app${k}`, pid: 1000 + k, windows: [`window ${k}`] }));
  const world = new World({ accessibility: { trusted: true }, running, calendar: { authorization: "denied" } });
  const helper = startHelper(world);
  try {
    const requests = Array.from({ length: 5000 }, (_, i) => {
      switch (i % 4) {
        case 0:
          return helper.appWindowTitles([`com.example.app${i % 50}`]).then((titles) => assert.deepEqual(titles, [`window ${i % 50}`]));
        case 1:
          return helper.calendarStatus().then((status) => assert.equal(status, "denied"));
        case 2:
          return helper.calendarList().then(
            () => assert.fail("calendar.list without access"),
            (error: NativeHelperError) => assert.equal(error.code, "no-access"),
          );
        default:
          return helper.hello().then((hello) => assert.equal(hello.version, 1));
      }
    });
    await Promise.all(requests);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});

test("no more requests are unanswered than the helper reads ahead", HANG, async () => {
  // The fake answers only when no request has come for a while, so it would
  // read any number ahead if the client sent them.
  const world = new World();
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "batch" } });
  try {
    const results = (await Promise.all(Array.from({ length: 3000 }, () => helper.requestAny("x")))) as Array<{ maxUnanswered: number }>;
    assert.equal(Math.max(...results.map((r) => r.maxUnanswered)), HELPER_READ_AHEAD);
  } finally {
    await helper.close();
    world.remove();
  }
});

test("requests held back by a full input pipe are not sent when aborted meanwhile", HANG, async () => {
  // The fake reads nothing until told to. The first request is too large for
  // the pipe, so the client must wait for "drain" and keep the next ones.
  const world = new World();
  const readNow = world.path("read-now");
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "echo", FAKE_WAIT_FOR: readNow } });
  try {
    const large = helper.requestAny("large", { pad: "x".repeat(1 << 20) });
    await new Promise((resolve) => setImmediate(resolve)); // written, the pipe full
    const abort = new AbortController();
    const held = Array.from({ length: 10 }, () => helper.requestAny("held", {}, { signal: abort.signal }));
    await new Promise((resolve) => setImmediate(resolve)); // sent, were the pipe not full
    abort.abort();
    for (const request of held) await assert.rejects(request, { code: "aborted" });
    writeFileSync(readNow, "");
    assert.deepEqual(await large, { type: "large", received: 1 });
    assert.deepEqual(await helper.requestAny("last"), { type: "last", received: 2 });
  } finally {
    await helper.close();
    world.remove();
  }
});

test("lines that are no message, and messages that match no request, are ignored", HANG, async () => {
  const world = new World();
  const helper = new NativeHelper({ path: fakeHelper(world.dir), env: { ...process.env, FAKE_MODE: "echo", FAKE_GARBAGE: "1" } });
  let calendarChanges = 0;
  let micChanges = 0;
  helper.on("calendar.changed", () => (calendarChanges += 1));
  helper.on("mic.changed", () => (micChanges += 1));
  try {
    for (let i = 1; i <= 3; ++i) assert.deepEqual(await helper.requestAny("probe"), { type: "probe", received: i });
    assert.equal(calendarChanges, 3);
    assert.equal(micChanges, 0);
  } finally {
    await helper.close();
    world.remove();
  }
});
