// The demo world (examples/world) has something on every day it is started,
// and a list of reminders, as docs/world.md says.
import assert from "node:assert/strict";
import { test } from "node:test";

import { World, demoSystem, startHelper } from "./support/world.js";

const HANG = { timeout: 60_000 };

test("the demo world has events today, whatever day it is, and a list of reminders", HANG, async () => {
  const world = new World({ ...demoSystem(), calendar: { authorization: "fullAccess" } });
  world.copyFromRepo("examples/world/calendars", "calendars");
  // The helper runs in UTC: the daily events' floating times are UTC times.
  const helper = startHelper(world);
  try {
    const midnight = new Date();
    midnight.setUTCHours(0, 0, 0, 0);
    const day = midnight.toISOString().slice(0, 10);
    const today = await helper.calendarEvents({ from: midnight, to: new Date(midnight.getTime() + 86_400_000) });
    const titles = ["Stand-up", "Lunch", "Customer call (to be confirmed)"];
    const daily = today.filter((event) => titles.includes(event.title));
    assert.deepEqual(
      daily.map((event) => [event.title, event.start, event.end]),
      [
        ["Stand-up", `${day}T09:30:00Z`, `${day}T09:45:00Z`],
        ["Lunch", `${day}T12:30:00Z`, `${day}T13:30:00Z`],
        ["Customer call (to be confirmed)", `${day}T16:00:00Z`, `${day}T16:45:00Z`],
      ],
    );
    const standUp = daily.find((event) => event.title === "Stand-up");
    assert.deepEqual(standUp?.attendees.map((p) => p.email), [
      "max.weber@example.com",
      "jane.doe@example.com",
      "priya.raman@example.com",
      "lukas.schaefer@example.com",
      "room.spree@example.com",
    ]);

    assert.deepEqual(await helper.reminderLists(), [{ id: "iCloud/reminders", title: "Reminders", account: "iCloud", color: "#ff2d55" }]);
    const reminders = await helper.reminderItems({ state: "all" });
    assert.deepEqual(reminders.map((r) => [r.title, r.completed, r.recurring]).sort(), [
      ["Book train to München", false, false],
      ["Buy a birthday present for Oma Gerda", true, false],
      ["Renew passport", false, false],
      ["Send slides to Priya", false, false],
      ["Water the plants", false, true],
    ]);
  } finally {
    assert.equal((await helper.close()).code, 0);
    world.remove();
  }
});
